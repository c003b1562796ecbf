// Feeds arbitrary bytes to the BMP reader, from memory and as a file (a memory file, through the
// reading the programs use: DecodeBmpFile and ReadBmpFile), and stops at once when the two give
// different pictures or errors. For every picture that loads it runs what the window would run on
// it: the display decoding, every conversion that accepts it, both hex writers and the BMP writer.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/exercise.h"
#include "image/bitmap.h"
#include "image/bmp_io.h"
#include "image/image_error.h"

namespace {

using namespace tarnwick;

// The reader's limit check is tested at its real value elsewhere; here a small one keeps every
// input fast: a tiny file may claim a picture of hundreds of megabytes, which is legal (missing
// pixels are 0) but costs the sanitizers dearly and teaches the fuzzer nothing.
constexpr std::uint64_t kMaxFuzzPixelBytes = std::uint64_t{1} << 18;

// A picture, or the error that came instead.
struct Outcome {
  std::optional<TBitmap> picture;
  std::optional<ImageErrorKind> error;
  std::string text;
};

template <typename Read>
Outcome Attempt(Read&& read) {
  try {
    return {read(), std::nullopt, {}};
  } catch (const EImageError& e) {
    return {std::nullopt, e.kind(), e.what()};
  }
}

void ExpectSame(const Outcome& a, const Outcome& b) {
  const bool same = a.picture ? b.picture && fuzzing::SamePicture(*a.picture, *b.picture) : !b.picture && a.text == b.text;
  if (!same) std::abort();
}

// One memory file for every input, rewritten each time.
int MemoryFile() {
  static const int fd = [] {
    const int f = ::memfd_create("bmp-fuzz", MFD_CLOEXEC);
    if (f < 0) std::abort();
    return f;
  }();
  return fd;
}

void WriteMemoryFile(int fd, const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (w <= 0) std::abort();
    done += static_cast<std::size_t>(w);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome fromBytes = Attempt([&] { return DecodeBmp(std::span<const std::uint8_t>(data, size), kMaxFuzzPixelBytes); });

  const int fd = MemoryFile();
  WriteMemoryFile(fd, data, size);
  ExpectSame(fromBytes, Attempt([&] { return DecodeBmpFile(fd, kMaxFuzzPixelBytes); }));
  // ReadBmpFile has the real limit; it only runs where that limit gives what the small one gave.
  if (fromBytes.error != ImageErrorKind::TooLarge) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ExpectSame(fromBytes, Attempt([&] { return ReadBmpFile(path); }));
  }

  // A refusal with a message is what a bad file should get; a picture goes on through the program.
  if (fromBytes.picture) fuzzing::Exercise(*fromBytes.picture);
  return 0;
}
