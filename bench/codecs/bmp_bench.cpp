// Loading and saving a 4000 x 3000 24-bit BMP file (36 MB), beside the time it takes just to read
// that file into memory; and loading a run-length (RLE8) file of the same size, read in chunks. The file is written once, before any timing, and stays in the page
// cache, so every figure is memory and system-call work. Target: load <= 1.5 x the raw read.
//
// Two references: a plain read into new memory (what "reading the file" usually costs), and the
// same read into memory mapped for huge pages, the way the bitmap allocates its rows; the first
// touch of fresh 4 KiB pages dominates the plain one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "picture/pixel_memory.h"
#include "tests/support/write_file.h"

namespace {

using namespace tarnwick;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 4000 x 3000 RLE8 file of runs and short absolute runs (about 15 MB of data): the decoder
// reads it a byte at a time.
std::vector<std::uint8_t> RunLengthFile() {
  std::vector<std::uint8_t> data;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth;) {
      if ((x / 8 + y) % 2 == 0) {
        const std::uint8_t n = 5;
        data.insert(data.end(), {0, n});
        for (int i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>(x + i + y));
        data.push_back(0);  // pad to a 16-bit word
        x += n;
      } else {
        data.insert(data.end(), {3, static_cast<std::uint8_t>(x ^ y)});
        x += 3;
      }
    }
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  std::vector<std::uint8_t> file = {'B', 'M'};
  PutLe32(file, static_cast<std::uint32_t>(14 + 40 + 1024 + data.size()));  // bfSize
  PutLe32(file, 0);                                                          // bfReserved1, 2
  PutLe32(file, 14 + 40 + 1024);                                             // bfOffBits
  for (const std::uint32_t v : {40u, static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight)}) PutLe32(file, v);
  file.insert(file.end(), {1, 0, 8, 0});  // biPlanes, biBitCount
  PutLe32(file, 1);                       // biCompression: RLE8
  PutLe32(file, static_cast<std::uint32_t>(data.size()));  // biSizeImage
  for (int i = 0; i < 4; ++i) PutLe32(file, 0);  // resolution, biClrUsed, biClrImportant
  for (int i = 0; i < 256; ++i) file.insert(file.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

struct BenchFiles {
  std::filesystem::path input;
  std::filesystem::path output;
  std::filesystem::path runLength;
  std::vector<std::uint8_t> runLengthBytes;
  std::uint64_t size = 0;

  BenchFiles() {
    const std::string stem = "/tmp/tarnwick-bmp-bench-" + std::to_string(::getpid());
    input = stem + ".bmp";
    output = stem + "-out.bmp";
    runLength = stem + "-rle8.bmp";
    runLengthBytes = RunLengthFile();
    if (std::FILE* f = std::fopen(runLength.c_str(), "wb")) {
      std::fwrite(runLengthBytes.data(), 1, runLengthBytes.size(), f);
      std::fclose(f);
    }
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      for (std::size_t i = 0; i < picture.Stride(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
    }
    testing::SaveBmp(picture, input);
    size = std::filesystem::file_size(input);
  }
  ~BenchFiles() {
    std::error_code ignored;
    std::filesystem::remove(input, ignored);
    std::filesystem::remove(output, ignored);
    std::filesystem::remove(runLength, ignored);
  }
};

const BenchFiles& Files() {
  static const BenchFiles files;
  return files;
}

// The reference: open, size, allocate (uninitialised, like the bitmap's rows) and read.
void BM_ReadFileIntoMemory(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    const int fd = ::open(files.input.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t r = ::read(fd, bytes.get() + done, size - done);
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.get());
    if (done != size) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.size));
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read into a block mapped on a 2 MiB boundary with MADV_HUGEPAGE.
void BM_ReadFileIntoHugePages(benchmark::State& state) {
  const BenchFiles& files = Files();
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  for (auto _ : state) {
    const int fd = ::open(files.input.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t length = (size + 2 * kHuge - 1) / kHuge * kHuge;
    void* raw = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    auto* bytes = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(raw) + kHuge - 1) / kHuge * kHuge);
    ::madvise(bytes, size, MADV_HUGEPAGE);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t r = ::read(fd, bytes + done, size - done);
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes);
    ::munmap(raw, length);
    if (done != size) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.size));
}
BENCHMARK(BM_ReadFileIntoHugePages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The allocation helper alone: a picture-sized block from NewPixelBlock, every page touched once,
// beside the same from the heap. Whether the huge-page path still pays shows here.
constexpr std::size_t kBlockBytes = std::size_t{kWidth} * 3 * kHeight;

void BM_PixelBlockTouched(benchmark::State& state) {
  for (auto _ : state) {
    PixelBlock block = NewPixelBlock(kBlockBytes);
    std::memset(block.get(), 1, kBlockBytes);
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlockBytes));
}
BENCHMARK(BM_PixelBlockTouched)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HeapBlockTouched(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t, decltype(&std::free)> block(static_cast<std::uint8_t*>(std::calloc(kBlockBytes, 1)),
                                                              &std::free);
    std::memset(block.get(), 1, kBlockBytes);
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlockBytes));
}
BENCHMARK(BM_HeapBlockTouched)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBmpFile(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    TBitmap picture = ReadBmpFile(files.input);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.size));
}
BENCHMARK(BM_ReadBmpFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding the bytes already in memory (what tests and the fuzzer call), for comparison.
void BM_DecodeBmpFromMemory(benchmark::State& state) {
  const BenchFiles& files = Files();
  TBitmap loaded = ReadBmpFile(files.input);
  const std::vector<std::uint8_t> bytes = EncodeBmp(loaded);
  for (auto _ : state) {
    TBitmap picture = DecodeBmp(bytes);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.size));
}
BENCHMARK(BM_DecodeBmpFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// A run-length file: read through a small buffer, chunk by chunk, beside decoding its bytes in memory.
void BM_LoadRunLengthFile(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    TBitmap picture = ReadBmpFile(files.runLength);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.runLengthBytes.size()));
}
BENCHMARK(BM_LoadRunLengthFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeRunLengthFromMemory(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    TBitmap picture = DecodeBmp(files.runLengthBytes);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.runLengthBytes.size()));
}
BENCHMARK(BM_DecodeRunLengthFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over the file of the previous iteration, as a confirmed overwrite does.
void BM_SaveToFile(benchmark::State& state) {
  const BenchFiles& files = Files();
  const TBitmap picture = ReadBmpFile(files.input);
  for (auto _ : state) testing::SaveBmp(picture, files.output);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.size));
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// To a name that does not exist yet; removing the previous file is not timed.
void BM_SaveToNewFile(benchmark::State& state) {
  const BenchFiles& files = Files();
  TBitmap picture = ReadBmpFile(files.input);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(files.output);
    state.ResumeTiming();
    testing::SaveBmp(picture, files.output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.size));
}
BENCHMARK(BM_SaveToNewFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
