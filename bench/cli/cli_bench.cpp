// tarnwick-cli turning a folder of 100 pictures of 640 x 480 (24 bpp) into hex data files, the
// program started once for the whole folder with --out-dir, beside the time to just read those
// files, the time to write as much text, and the same library calls made in this process. "x_read" is the ratio to the plain read
// of this run; "per_picture_ms" the wall time per picture.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/photo.h"
#include "codecs/bmp_io.h"
#include "export/hex_file.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "tests/cli/run_program.h"
#include "tests/support/write_file.h"

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;

constexpr int kPictures = 100;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Folder {
  Folder() {
    root = fs::temp_directory_path() / ("tarnwick-cli-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "pictures");
    fs::create_directories(root / "out");
    std::mt19937 random(2024);
    for (int i = 0; i < kPictures; ++i) {
      const TBitmap picture = bench::MakeNoise(random, kWidth, kHeight);
      char name[32];
      std::snprintf(name, sizeof name, "picture%03d.bmp", i);
      pictures.push_back((root / "pictures" / name).string());
      testing::SaveBmp(picture, pictures.back());
    }
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void EmptyOutput() const {
    for (const auto& entry : fs::directory_iterator(root / "out")) fs::remove(entry.path());
  }
  std::uint64_t OutputBytes() const {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(root / "out")) total += fs::file_size(entry.path());
    return total;
  }

  fs::path root;
  std::vector<std::string> pictures;
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

double readSecondsPerIteration = 0;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(benchmark::State& state, double seconds) {
  const double perIteration = seconds / static_cast<double>(state.iterations());
  state.counters["per_picture_ms"] = perIteration * 1e3 / kPictures;
  if (readSecondsPerIteration > 0) state.counters["x_read"] = perIteration / readSecondsPerIteration;
}

// The reference: every picture file read into memory, nothing else.
void BM_ReadPictureFiles(benchmark::State& state) {
  const Folder& folder = TheFolder();
  std::vector<char> buffer(1 << 20);
  std::uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const std::string& path : folder.pictures) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::uint64_t>(n);
      ::close(fd);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  readSecondsPerIteration = seconds / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  Report(state, seconds);
}
BENCHMARK(BM_ReadPictureFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second floor: writing as many bytes of text into 100 new files as the program writes.
void BM_WriteSameAmountOfText(benchmark::State& state) {
  const Folder& folder = TheFolder();
  const TBitmap picture = ReadBmpFile(folder.pictures.front());
  const std::string text = exporting::FormatHexFile(exporting::HexDataOf(picture, folder.pictures.front()));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.EmptyOutput();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i) {
      const fs::path path = folder.root / "out" / (std::to_string(i) + ".txt");
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      // in pieces that stay in the cache, as a streaming writer does
      constexpr std::size_t kPiece = 64 * 1024;
      for (std::size_t at = 0; at < text.size(); at += kPiece)
        benchmark::DoNotOptimize(::write(fd, text.data() + at, std::min(kPiece, text.size() - at)));
      ::close(fd);
    }
    seconds += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * kPictures * state.iterations()));
  Report(state, seconds);
}
BENCHMARK(BM_WriteSameAmountOfText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the program does per picture, without starting a process: load, then write the file.
void BM_LoadAndWriteHexInProcess(benchmark::State& state) {
  const Folder& folder = TheFolder();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.EmptyOutput();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : folder.pictures) {
      const TBitmap picture = ReadBmpFile(path);
      testing::WriteThrough(folder.root / "out" / (fs::path(path).stem().string() + ".txt"),
                            [&](Destination& out) { exporting::WriteHexFile(out, exporting::HexDataOf(picture, path)); });
    }
    seconds += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(folder.OutputBytes() * state.iterations()));
  Report(state, seconds);
}
BENCHMARK(BM_LoadAndWriteHexInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// tarnwick-cli hex --out-dir OUT picture000.bmp ... picture099.bmp, one process for the folder.
void BM_CliHexFolder(benchmark::State& state) {
  const Folder& folder = TheFolder();
  std::vector<std::string> args = {"hex", "--out-dir", (folder.root / "out").string()};
  args.insert(args.end(), folder.pictures.begin(), folder.pictures.end());
  cli_testing::ProgramOptions quiet;
  quiet.discardOutput = true;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.EmptyOutput();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int status = cli_testing::RunProgram(TARNWICK_CLI_PATH, args, quiet).exitCode;
    seconds += Seconds(std::chrono::steady_clock::now() - start);
    if (status != 0) {
      state.SkipWithError("tarnwick-cli failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(folder.OutputBytes() * state.iterations()));
  state.counters["hex_MB"] = static_cast<double>(folder.OutputBytes()) / 1e6;
  Report(state, seconds);
}
BENCHMARK(BM_CliHexFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
