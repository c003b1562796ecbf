// The resize of the fitting on the photograph-like picture: 4000 x 3000 shrunk to a 128 x 64
// display (the exact area average) and grown twice (bilinear), beside a plain read of every byte
// of the source as the reference for one pass over it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/photo.h"
#include "convert/fit.h"

namespace {

using namespace tarnwick;
using bench::MakePhoto;

const TBitmap& Photo4000() {
  static const TBitmap photo = MakePhoto(4000, 3000);
  return photo;
}

const TBitmap& Photo1920() {
  static const TBitmap photo = MakePhoto(1920, 1080);
  return photo;
}

// The reference: every byte of every row read once and added up.
void BM_ReadEveryByte(benchmark::State& state) {
  const TBitmap& photo = Photo4000();
  const std::size_t bytes = 3 * static_cast<std::size_t>(photo.Width());
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (int y = 0; y < photo.Height(); ++y) {
      const std::uint8_t* row = photo.ScanLine(y);
      for (std::size_t i = 0; i < bytes; ++i) sum += row[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * photo.Width() * photo.Height());
}
BENCHMARK(BM_ReadEveryByte)->Unit(benchmark::kMillisecond);

void Resize(benchmark::State& state, const TBitmap& photo, ResizeTo to, FitMode fit, ResizeFilter filter) {
  FitSteps steps;
  steps.resize = to;
  steps.fit = fit;
  steps.filter = filter;
  for (auto _ : state) benchmark::DoNotOptimize(FitPicture(photo, steps));
  state.SetItemsProcessed(state.iterations() * photo.Width() * photo.Height());
}

void BM_Shrink4000x3000To128x64(benchmark::State& state) {
  Resize(state, Photo4000(), {128, 64}, FitMode::Stretch, ResizeFilter::Smooth);
}
BENCHMARK(BM_Shrink4000x3000To128x64)->Unit(benchmark::kMillisecond);

void BM_Contain4000x3000In128x64(benchmark::State& state) {
  Resize(state, Photo4000(), {128, 64}, FitMode::Contain, ResizeFilter::Smooth);
}
BENCHMARK(BM_Contain4000x3000In128x64)->Unit(benchmark::kMillisecond);

void BM_Nearest4000x3000To128x64(benchmark::State& state) {
  Resize(state, Photo4000(), {128, 64}, FitMode::Stretch, ResizeFilter::Nearest);
}
BENCHMARK(BM_Nearest4000x3000To128x64)->Unit(benchmark::kMillisecond);

void BM_Grow1920x1080Twice(benchmark::State& state) {
  Resize(state, Photo1920(), {3840, 2160}, FitMode::Stretch, ResizeFilter::Smooth);
}
BENCHMARK(BM_Grow1920x1080Twice)->Unit(benchmark::kMillisecond);

void BM_Rotate4000x3000By90(benchmark::State& state) {
  FitSteps steps;
  steps.rotate = 90;
  for (auto _ : state) benchmark::DoNotOptimize(FitPicture(Photo4000(), steps));
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_Rotate4000x3000By90)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
