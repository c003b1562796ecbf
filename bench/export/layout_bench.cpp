// Every display layout of a 4000 x 3000 photograph-like picture, written as a C header and as a
// binary file to /dev/null, beside the hex data file of the same picture: the 24 bpp photograph,
// its monochrome conversion (1 bpp) and its sixteen-colour conversion (4 bpp). "vs_hex" is each
// writer's time over the hex data file's time for the same picture in this run: a C header should
// stay near 1, a binary file far below. (The RGB565 header of the 4 bpp picture has 8 characters a
// pixel where its hex data file has 3, so it takes about as long as the 24 bpp picture's instead.)
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/photo.h"
#include "convert/conversions.h"
#include "export/binary_file.h"
#include "export/c_header.h"
#include "export/display_layout.h"
#include "export/hex_file.h"
#include "files/destination.h"

namespace {

using namespace tarnwick;
using bench::MakePhoto;
using exporting::DisplayLayout;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// The three pictures, made once, as the hex data file and the C header take them.
const exporting::HexData& DataFor(int bitsPerPixel) {
  static std::map<int, exporting::HexData> made;
  if (auto it = made.find(bitsPerPixel); it != made.end()) return it->second;
  static const TBitmap photo = MakePhoto(kWidth, kHeight);
  const TBitmap picture = bitsPerPixel == 24  ? photo
                          : bitsPerPixel == 4 ? ConvertTo16Colors(photo)
                                              : ConvertToMonochrome(photo);
  return made.emplace(bitsPerPixel, exporting::HexDataOf(picture, "/tmp/photo.bmp")).first->second;
}

// The hex data file's seconds per iteration for each picture, measured earlier in this run.
std::map<int, double> hexSeconds;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times `write` to /dev/null through a borrowed descriptor, and returns the seconds per iteration.
double TimeToDevNull(benchmark::State& state, const std::function<void(Destination&)>& write) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("/dev/null did not open");
    return 0;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Destination out = Destination::Borrowed(fd, "/dev/null");
    write(out);
    out.Commit();
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(s);
    seconds += s;
  }
  ::close(fd);
  return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
}

void ReportRatio(benchmark::State& state, int bitsPerPixel, double seconds) {
  if (auto it = hexSeconds.find(bitsPerPixel); it != hexSeconds.end() && it->second > 0) {
    state.counters["vs_hex"] = seconds / it->second;
  }
}

void HexData(benchmark::State& state, int bitsPerPixel) {
  const exporting::HexData& data = DataFor(bitsPerPixel);
  hexSeconds[bitsPerPixel] = TimeToDevNull(state, [&](Destination& out) { exporting::WriteHexFile(out, data); });
}

void CHeader(benchmark::State& state, int bitsPerPixel, DisplayLayout layout) {
  const exporting::HexData& data = DataFor(bitsPerPixel);
  exporting::CHeaderOptions options;
  options.layout = layout;
  ReportRatio(state, bitsPerPixel,
              TimeToDevNull(state, [&](Destination& out) { exporting::WriteCHeader(out, data, "photo", options); }));
}

// The layout's values are made while they are written, so laying the picture out is timed too.
void Binary(benchmark::State& state, int bitsPerPixel, DisplayLayout layout) {
  const exporting::HexData& data = DataFor(bitsPerPixel);
  ReportRatio(state, bitsPerPixel, TimeToDevNull(state, [&](Destination& out) {
                exporting::WriteBinary(out, exporting::LaidOutPicture(data.picture, layout));
              }));
}

struct Picture {
  int bitsPerPixel;
  std::vector<DisplayLayout> layouts;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Picture pictures[] = {
      {24, {DisplayLayout::Rows, DisplayLayout::Rgb565, DisplayLayout::Rgb565Swapped, DisplayLayout::Grey4,
            DisplayLayout::Grey8}},
      {1, {DisplayLayout::Rows, DisplayLayout::RowsLsb, DisplayLayout::Pages}},
      {4, {DisplayLayout::Rows, DisplayLayout::Rgb565, DisplayLayout::Grey4}},
  };
  // Each picture's hex data file first: the ratios of the others need its time.
  for (const Picture& p : pictures) {
    const std::string bpp = std::to_string(p.bitsPerPixel) + "bpp";
    const auto configure = [](benchmark::internal::Benchmark* b) {
      b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
    };
    configure(benchmark::RegisterBenchmark(("HexData/" + bpp).c_str(), HexData, p.bitsPerPixel));
    for (const DisplayLayout layout : p.layouts) {
      const std::string name(exporting::LayoutName(layout));
      configure(benchmark::RegisterBenchmark(("CHeader/" + bpp + "/" + name).c_str(), CHeader, p.bitsPerPixel, layout));
      configure(benchmark::RegisterBenchmark(("Binary/" + bpp + "/" + name).c_str(), Binary, p.bitsPerPixel, layout));
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
