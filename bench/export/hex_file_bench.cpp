// The hex data file of a 4000 x 3000 picture, 24 bpp and 4 bpp, written to a file and into memory,
// beside `xxd -i` on the same raw pixel bytes as the peer reference. Every figure is bytes of text
// per second of wall time; "vs_xxd" is the ratio to xxd's rate for the same picture in this run.
// The C header of the same pictures is written to /dev/null beside the hex data file, with the
// growth of the program's peak memory that each caused.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "export/c_header.h"
#include "export/hex_file.h"
#include "files/destination.h"
#include "tests/support/write_file.h"

extern char** environ;

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("tarnwick-bench-" + std::to_string(::getpid()) + "-" + name);
}

// Removes the benchmark's files when the program ends.
struct TempFiles {
  ~TempFiles() {
    std::error_code ignored;
    for (const fs::path& p : paths) fs::remove(p, ignored);
  }
  std::vector<fs::path> paths;
} tempFiles;

struct Input {
  exporting::HexData data;
  fs::path rawPixels;  // the bytes the words are made of, row after row, for xxd
};

const Input& InputFor(int bitsPerPixel) {
  static std::map<int, Input> inputs;
  if (auto it = inputs.find(bitsPerPixel); it != inputs.end()) return it->second;
  TBitmap picture;
  picture.SetPixelFormat(bitsPerPixel == 24 ? pf24bit : pf4bit);
  picture.SetSize(kWidth, kHeight);
  std::mt19937 random(12345);
  const std::size_t used = bitsPerPixel == 24 ? 3 * std::size_t{kWidth} : kWidth / 2;
  const fs::path raw = TempPath("raw-" + std::to_string(bitsPerPixel) + ".bin");
  tempFiles.paths.push_back(raw);
  std::ofstream out(raw, std::ios::binary);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (std::size_t i = 0; i < used; ++i) row[i] = static_cast<std::uint8_t>(random());
    out.write(reinterpret_cast<const char*>(row), static_cast<std::streamsize>(used));
  }
  out.close();
  auto [it, inserted] = inputs.emplace(bitsPerPixel, Input{exporting::HexDataOf(picture, "/tmp/photo.bmp"), raw});
  return it->second;
}

// xxd's bytes per second for each picture, measured earlier in this run.
std::map<int, double> xxdRate;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Bytes per second, and the ratio to xxd's rate when `bitsPerPixel` names a picture xxd ran on.
void Report(benchmark::State& state, int bitsPerPixel, std::uint64_t bytesPerIteration, double seconds) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytesPerIteration * state.iterations()));
  state.counters["text_MB"] = static_cast<double>(bytesPerIteration) / 1e6;
  if (auto it = xxdRate.find(bitsPerPixel); it != xxdRate.end() && seconds > 0) {
    const double rate = static_cast<double>(bytesPerIteration) * static_cast<double>(state.iterations()) / seconds;
    state.counters["vs_xxd"] = rate / it->second;
  }
}

// Runs `xxd -i` on `input` with its output to `output`; false when it could not run or failed.
bool RunXxd(const fs::path& input, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string in = input.string();
  char arg0[] = "xxd";
  char arg1[] = "-i";
  char* argv[] = {arg0, arg1, in.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xxd", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peer: xxd formats the same raw pixel bytes as C source. Its output goes to /dev/null, which
// spares it the cost of a file and so favours it.
void BM_XxdInclude(benchmark::State& state) {
  const int bitsPerPixel = static_cast<int>(state.range(0));
  const Input& input = InputFor(bitsPerPixel);
  const fs::path sized = TempPath("xxd-size.txt");
  if (!RunXxd(input.rawPixels, sized.c_str())) {
    state.SkipWithError("xxd did not run (Debian package xxd)");
    return;
  }
  const std::uint64_t textBytes = fs::file_size(sized);
  fs::remove(sized);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!RunXxd(input.rawPixels, "/dev/null")) {
      state.SkipWithError("xxd failed");
      return;
    }
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(s);
    seconds += s;
  }
  Report(state, 0, textBytes, seconds);
  xxdRate[bitsPerPixel] = static_cast<double>(textBytes) * static_cast<double>(state.iterations()) / seconds;
}

// Over the file of the previous iteration (replaced, as a confirmed overwrite does), or, with
// `fresh`, to a name that does not exist yet.
void HexFileToFile(benchmark::State& state, bool fresh) {
  const int bitsPerPixel = static_cast<int>(state.range(0));
  const Input& input = InputFor(bitsPerPixel);
  const fs::path target = TempPath("out-" + std::to_string(bitsPerPixel) + ".txt");
  tempFiles.paths.push_back(target);
  double seconds = 0;
  for (auto _ : state) {
    if (fresh) fs::remove(target);
    const auto start = std::chrono::steady_clock::now();
    testing::WriteThrough(target, [&](Destination& out) { exporting::WriteHexFile(out, input.data); });
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(s);
    seconds += s;
  }
  Report(state, bitsPerPixel, fs::file_size(target), seconds);
}

void BM_HexFileOverFile(benchmark::State& state) { HexFileToFile(state, false); }
void BM_HexFileToNewFile(benchmark::State& state) { HexFileToFile(state, true); }

void BM_HexFileToMemory(benchmark::State& state) {
  const int bitsPerPixel = static_cast<int>(state.range(0));
  const Input& input = InputFor(bitsPerPixel);
  std::uint64_t textBytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = exporting::FormatHexFile(input.data);
    benchmark::DoNotOptimize(text.data());
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(s);
    seconds += s;
    textBytes = text.size();
  }
  Report(state, bitsPerPixel, textBytes, seconds);
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
double StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

// The resident memory now, after bringing the peak down to it (Linux resets the peak on "5"): the
// benchmark runs its function several times, and the runs before would otherwise hide the peak.
double ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusBytes("VmRSS");
}

// To a descriptor that keeps nothing, so that only the writer's own time and memory count: the
// peak memory should not grow by much more than its block, whatever the picture's size.
template <typename Write>
void ToDevNull(benchmark::State& state, Write write) {
  const int bitsPerPixel = static_cast<int>(state.range(0));
  const Input& input = InputFor(bitsPerPixel);
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("/dev/null did not open");
    return;
  }
  const std::string name = "/dev/null";
  const double residentBefore = ResetPeakMemory();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    write(fd, name, input.data);
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
  }
  ::close(fd);
  state.counters["peak_growth_MB"] = (StatusBytes("VmHWM") - residentBefore) / 1e6;
}

void BM_HexDataToDevNull(benchmark::State& state) {
  ToDevNull(state, [](int fd, const std::string& name, const exporting::HexData& data) {
    Destination out = Destination::Borrowed(fd, name);
    exporting::WriteHexFile(out, data);
    out.Commit();
  });
}

void BM_CHeaderToDevNull(benchmark::State& state) {
  ToDevNull(state, [](int fd, const std::string& name, const exporting::HexData& data) {
    Destination out = Destination::Borrowed(fd, name);
    exporting::WriteCHeader(out, data, "photo");
    out.Commit();
  });
}

// xxd first: the ratios of the others need its rate. The writers to /dev/null come before those
// into memory, whose whole texts would hide their peak.
BENCHMARK(BM_XxdInclude)->Arg(24)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HexDataToDevNull)->Arg(24)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CHeaderToDevNull)->Arg(24)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HexFileOverFile)->Arg(24)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HexFileToNewFile)->Arg(24)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HexFileToMemory)->Arg(24)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
