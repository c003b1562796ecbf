// Progressive JPEG files of many all but empty scans, each of which costs a pass over the blocks
// it covers: the CPU time and peak memory of reading them (refused, or loaded), beside a file of
// the same picture in the six scans of libjpeg's simple progression, what a real file of it costs.
// The files are flat grey pictures written byte by byte (tests/support/flat_jpeg.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "tests/support/files.h"
#include "tests/support/flat_jpeg.h"

namespace tarnwick::bench {
namespace {

using testing::EmptyScans;
using testing::FlatJpeg;
using testing::SimpleProgression;

struct FileCase {
  const char* name;
  FlatJpeg jpeg;
};

const std::vector<FileCase>& Cases() {
  static const std::vector<FileCase> cases = {
      {"grey 16384 x 16384, 883 scans", {16384, 16384, 1, EmptyScans(1, 883)}},
      {"colour 13000 x 13000, 1000 scans", {13000, 13000, 3, EmptyScans(3, 1000)}},
      {"grey 13000 x 13000, 883 scans", {13000, 13000, 1, EmptyScans(1, 883)}},
      {"grey 13000 x 13000, simple progression (6 scans)", {13000, 13000, 1, SimpleProgression()}},
      {"grey 4096 x 4096, 883 scans", {4096, 4096, 1, EmptyScans(1, 883)}},
      {"grey 4096 x 4096, simple progression (6 scans)", {4096, 4096, 1, SimpleProgression()}},
  };
  return cases;
}

const std::vector<std::uint8_t>& File(std::size_t index) {
  static std::map<std::size_t, std::vector<std::uint8_t>> files;
  auto [it, made] = files.try_emplace(index);
  if (made) it->second = testing::EncodeFlatJpeg(Cases()[index].jpeg);
  return it->second;
}

// One read of each file per iteration; the label says how it ended, the counters the file's size
// and how far the first read raised the peak resident memory.
void BM_ReadManyScanJpeg(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t>& file = File(index);
  std::string outcome;
  const auto read = [&] {
    try {
      TBitmap picture = DecodeJpeg(file);
      benchmark::DoNotOptimize(picture.ScanLine(0));
      outcome = "loaded";
    } catch (const std::exception& e) {
      outcome = e.what();
    }
  };
  std::uint64_t peak = 0;
  bool first = true;
  for (auto _ : state) {
    if (first) {
      peak = testing::PeakMemoryGrowth(read);
      first = false;
    } else {
      read();
    }
  }
  state.SetLabel(std::string(Cases()[index].name) + ": " + outcome);
  state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024;
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_ReadManyScanJpeg)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick::bench

BENCHMARK_MAIN();
