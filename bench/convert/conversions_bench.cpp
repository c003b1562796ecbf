// The sixteen-colour and monochrome conversions on photograph-like 24 bpp pictures, beside the
// straightforward colour count (a linear search of the table for every pixel) as the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "bench/photo.h"
#include "codecs/bmp_io.h"
#include "codecs/pixel_rows.h"
#include "convert/colour_count.h"
#include "convert/conversions.h"
#include "files/destination.h"
#include "files/picture_input.h"

namespace {

using namespace tarnwick;
using bench::MakePhoto;


// The worst case for the count: every pixel an independent random colour, about 8 million of them
// distinct at 4000 x 3000, spread over the whole colour cube.
TBitmap MakeNoise(int width, int height) {
  std::mt19937 random(777);
  return bench::MakeNoise(random, width, height);
}

const TBitmap& Photo(int width, int height) {
  static std::map<std::pair<int, int>, TBitmap> made;
  auto it = made.find({width, height});
  if (it == made.end()) it = made.emplace(std::make_pair(width, height), MakePhoto(width, height)).first;
  return it->second;
}

// The reference: the table searched from its first entry for every pixel.
std::vector<ColourOccurrence> CountByLinearSearch(const TBitmap& picture) {
  std::vector<ColourOccurrence> table;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x, row += 3) {
      const std::uint32_t key = ColourKey(row[2], row[1], row[0]);
      std::size_t i = 0;
      while (i < table.size() && table[i].key != key) ++i;
      if (i < table.size()) ++table[i].pixels;
      else table.push_back({key, 1});
    }
  }
  return table;
}

void SetCounters(benchmark::State& state, const TBitmap& picture) {
  state.counters["pixels"] = static_cast<double>(picture.Width()) * picture.Height();
  state.counters["colours"] = static_cast<double>(CountColours(picture).size());
}

void BM_LinearSearchCount(benchmark::State& state) {
  const TBitmap& picture = Photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(CountByLinearSearch(picture));
  SetCounters(state, picture);
}
BENCHMARK(BM_LinearSearchCount)->Args({640, 480})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CountColours(benchmark::State& state) {
  const TBitmap& picture = Photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(CountColours(picture));
  SetCounters(state, picture);
}
BENCHMARK(BM_CountColours)->Args({640, 480})->Args({1920, 1080})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

void BM_SixteenColours(benchmark::State& state) {
  const TBitmap& picture = Photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunConversion(Conversion::SixteenColors, picture));
  }
  SetCounters(state, picture);
}
BENCHMARK(BM_SixteenColours)->Args({640, 480})->Args({1920, 1080})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

void BM_SixteenColoursOfNoise(benchmark::State& state) {
  static const TBitmap picture = MakeNoise(4000, 3000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunConversion(Conversion::SixteenColors, picture));
  }
  SetCounters(state, picture);
}
BENCHMARK(BM_SixteenColoursOfNoise)->Unit(benchmark::kMillisecond);

void BM_Monochrome(benchmark::State& state) {
  const TBitmap& picture = Photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(RunConversion(Conversion::Monochrome, picture));
}
BENCHMARK(BM_Monochrome)->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// The threshold by either grey rule, beside the least any conversion of the photo costs: one
// read of its pixels (the bytes or'ed together, a row at a time).
void BM_MonochromeThreshold(benchmark::State& state) {
  const TBitmap& picture = Photo(4000, 3000);
  ConversionOptions options;
  options.grey = static_cast<GreyRule>(state.range(0));
  options.threshold = 100;
  for (auto _ : state) benchmark::DoNotOptimize(RunConversion(Conversion::Monochrome, picture, options));
}
BENCHMARK(BM_MonochromeThreshold)
    ->ArgName("grey")
    ->Arg(static_cast<int>(GreyRule::Average))
    ->Arg(static_cast<int>(GreyRule::Luma))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadPhotoPixels(benchmark::State& state) {
  const TBitmap& picture = Photo(4000, 3000);
  for (auto _ : state) {
    std::uint64_t all = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* row = picture.ScanLine(y);
      for (std::size_t i = 0; i + 8 <= picture.Stride(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + i, sizeof word);
        all |= word;
      }
    }
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_ReadPhotoPixels)->Unit(benchmark::kMillisecond);

// The options beside the plain conversions above, on the same photo: dithering and the median-cut
// table.
void BM_MonochromeDithered(benchmark::State& state) {
  const TBitmap& picture = Photo(4000, 3000);
  ConversionOptions options;
  options.dither = static_cast<Dither>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(RunConversion(Conversion::Monochrome, picture, options));
}
BENCHMARK(BM_MonochromeDithered)
    ->ArgName("dither")
    ->Arg(static_cast<int>(Dither::FloydSteinberg))
    ->Arg(static_cast<int>(Dither::Atkinson))
    ->Arg(static_cast<int>(Dither::Ordered))
    ->Unit(benchmark::kMillisecond);

// The photo's 16 most frequent colours crowd into one corner of its colours, so that most pixels
// are far from all of them alike (the slow case of the nearest-entry search); its median-cut colours
// spread over them.
void BM_SixteenColoursDithered(benchmark::State& state) {
  const TBitmap& picture = Photo(4000, 3000);
  ConversionOptions options;
  options.dither = static_cast<Dither>(state.range(0));
  options.palette = static_cast<PaletteMethod>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(RunConversion(Conversion::SixteenColors, picture, options));
}
BENCHMARK(BM_SixteenColoursDithered)
    ->ArgNames({"dither", "palette"})
    ->ArgsProduct({{static_cast<int>(Dither::FloydSteinberg), static_cast<int>(Dither::Atkinson),
                    static_cast<int>(Dither::Ordered)},
                   {static_cast<int>(PaletteMethod::Frequent), static_cast<int>(PaletteMethod::MedianCut)}})
    ->Unit(benchmark::kMillisecond);

void BM_SixteenColoursMedianCut(benchmark::State& state) {
  const TBitmap& picture = Photo(4000, 3000);
  ConversionOptions options;
  options.palette = PaletteMethod::MedianCut;
  for (auto _ : state) benchmark::DoNotOptimize(RunConversion(Conversion::SixteenColors, picture, options));
  SetCounters(state, picture);
}
BENCHMARK(BM_SixteenColoursMedianCut)->Unit(benchmark::kMillisecond);

// A conversion of the 4000 x 3000 photo as tarnwick-cli runs it from a BMP file: the file loaded
// whole, then converted (as every picture was), beside the rows read from the file as the
// conversion comes to them. The file stays in the page cache between iterations.
const std::filesystem::path& PhotoFile() {
  static const std::filesystem::path path = [] {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "tarnwick-bench-photo.bmp";
    Destination out = Destination::File(file);
    WriteBmp(out, Photo(4000, 3000));
    out.Commit();
    return file;
  }();
  return path;
}

void BM_ConversionOfAFile(benchmark::State& state) {
  const auto conversion = static_cast<Conversion>(state.range(0));
  const bool rows = state.range(1) != 0;
  const std::filesystem::path& file = PhotoFile();
  for (auto _ : state) {
    if (rows) {
      benchmark::DoNotOptimize(RunConversion(conversion, *OpenBmpPixelRows(file)));
    } else {
      benchmark::DoNotOptimize(RunConversion(conversion, ReadBmpFile(file)));
    }
  }
  state.SetLabel(rows ? "rows read as they go" : "loaded whole");
}
BENCHMARK(BM_ConversionOfAFile)
    ->ArgNames({"conversion", "rows"})
    ->Args({static_cast<int>(Conversion::Monochrome), 0})
    ->Args({static_cast<int>(Conversion::Monochrome), 1})
    ->Args({static_cast<int>(Conversion::SixteenColors), 0})
    ->Args({static_cast<int>(Conversion::SixteenColors), 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
