// The GIF reader on hostile frames that reach far past their logical screen: a 32768 x 32768
// image of one colour (about 400 KB of LZW data) on a 1 x 1 screen, and the same image interlaced
// on a 1 x 2 screen. Beside them, the reference: giflib alone decoding every line of that image,
// which is what reading the whole frame costs.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "codecs/picture_file.h"
#include "tests/support/gif_lzw.h"

namespace tarnwick::bench {
namespace {

constexpr int kSide = 32768;

std::vector<std::uint8_t> HostileGif(int screenHeight, bool interlaced) {
  testing::RawGif gif;
  gif.screenWidth = 1;
  gif.screenHeight = screenHeight;
  gif.frameWidth = gif.frameHeight = kSide;
  gif.interlaced = interlaced;
  gif.codeSize = 8;
  gif.colours.assign(256, {10, 20, 30});
  gif.data = testing::LzwRunOfZeros(std::uint64_t{kSide} * kSide, 8);
  return testing::RawGifFile(gif);
}

const std::vector<std::uint8_t>& OneRowScreen() {
  static const std::vector<std::uint8_t> file = HostileGif(1, false);
  return file;
}

const std::vector<std::uint8_t>& TwoRowScreenInterlaced() {
  static const std::vector<std::uint8_t> file = HostileGif(2, true);
  return file;
}

// Loads the picture, or is refused: either way the time until the reader answers.
void Decode(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  state.counters["file_bytes"] = static_cast<double>(file.size());
  for (auto _ : state) {
    try {
      TBitmap picture = DecodeGif(file);
      benchmark::DoNotOptimize(picture.ScanLine(0));
    } catch (const std::exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
}

void BM_DecodeGifFrameOffA1x1Screen(benchmark::State& state) { Decode(state, OneRowScreen()); }
BENCHMARK(BM_DecodeGifFrameOffA1x1Screen)->Unit(benchmark::kMillisecond);

void BM_DecodeGifInterlacedFrameOffA1x2Screen(benchmark::State& state) { Decode(state, TwoRowScreenInterlaced()); }
BENCHMARK(BM_DecodeGifInterlacedFrameOffA1x2Screen)->Unit(benchmark::kMillisecond);

// The reference: giflib alone, every line of the 32768 x 32768 image (one run: it takes seconds).
void BM_GiflibWholeFrame(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = OneRowScreen();
  struct Input {
    const std::vector<std::uint8_t>* file;
    std::size_t at;
  };
  const auto read = [](GifFileType* gif, GifByteType* into, int n) {
    auto& in = *static_cast<Input*>(gif->UserData);
    const std::size_t got = std::min(static_cast<std::size_t>(n), in.file->size() - in.at);
    std::memcpy(into, in.file->data() + in.at, got);
    in.at += got;
    return static_cast<int>(got);
  };
  std::vector<GifPixelType> line(kSide);
  for (auto _ : state) {
    Input input{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, read, &error);
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    bool ok = gif != nullptr && DGifGetRecordType(gif, &type) == GIF_OK && DGifGetImageDesc(gif) == GIF_OK;
    for (int y = 0; ok && y < kSide; ++y) ok = DGifGetLine(gif, line.data(), kSide) == GIF_OK;
    if (!ok) state.SkipWithError("giflib cannot read the image");
    benchmark::DoNotOptimize(line.data());
    DGifCloseFile(gif, &error);
  }
}
BENCHMARK(BM_GiflibWholeFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarnwick::bench

BENCHMARK_MAIN();
