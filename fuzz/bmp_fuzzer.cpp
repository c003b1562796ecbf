// Feeds arbitrary bytes to the BMP reader, from memory and as a file (a memory file, through the
// reading the programs use: DecodeBmpFile and ReadBmpFile), and stops at once when the two give
// different pictures or errors. For every picture that loads it runs what the window would run on
// it: the display decoding, every conversion that accepts it, both hex writers and the BMP writer.
// Where tarnwick-cli would read the file's rows as it goes instead of loading it (an uncompressed
// 1, 4 or 24 bpp file holding every pixel), it stops when those rows, the hex data file written from
// them or the conversions of them differ from the loaded picture's, and when a file whose rows
// would be read as they go does not load.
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
#include "image/pixel_rows.h"
#include "convert/conversions.h"
#include "export/hex_file.h"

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

// The rows read as they go against the picture loaded: blocks of 64 bytes, so that most pictures
// take several reads.
void ExpectSameRows(const std::string& path, const Outcome& loaded, const PixelDataExtent& extent) {
  const std::optional<PixelRows> rows = OpenBmpPixelRows(path, kMaxFuzzPixelBytes, 64);
  if (!rows) return;
  if (!loaded.picture || extent.MissesPixels()) std::abort();
  const TBitmap& picture = *loaded.picture;
  if (rows->Width() != picture.Width() || rows->Height() != picture.Height() ||
      rows->PixelFormat() != picture.PixelFormat() || rows->BitsPerPixel() != picture.BitsPerPixel()) {
    std::abort();
  }
  PixelRows::Reader reader = rows->Read(0, rows->Height());
  for (int y = 0; y < picture.Height(); ++y) {
    if (!std::equal(picture.ScanLine(y), picture.ScanLine(y) + picture.Stride(), reader.Row(y))) std::abort();
  }
  const std::string hex = WrittenToMemory([&](Destination& out) { exporting::WriteHexFile(out, *rows, "fuzz.bmp"); });
  if (hex != exporting::FormatHexFile(exporting::HexDataOf(picture, "fuzz.bmp"))) std::abort();
  if (picture.PixelFormat() == pf24bit) {
    for (const Conversion c : {Conversion::Monochrome, Conversion::SixteenColors}) {
      if (!fuzzing::SamePicture(RunConversion(c, *rows), RunConversion(c, picture))) std::abort();
    }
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
  PixelDataExtent extent;
  const Outcome fromBytes =
      Attempt([&] { return DecodeBmp(std::span<const std::uint8_t>(data, size), kMaxFuzzPixelBytes, &extent); });

  const int fd = MemoryFile();
  WriteMemoryFile(fd, data, size);
  ExpectSame(fromBytes, Attempt([&] { return DecodeBmpFile(fd, kMaxFuzzPixelBytes); }));
  // ReadBmpFile has the real limit; it only runs where that limit gives what the small one gave.
  if (fromBytes.error != ImageErrorKind::TooLarge) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ExpectSame(fromBytes, Attempt([&] { return ReadBmpFile(path); }));
  }
  ExpectSameRows("/proc/self/fd/" + std::to_string(fd), fromBytes, extent);

  // A refusal with a message is what a bad file should get; a picture goes on through the program.
  if (fromBytes.picture) fuzzing::Exercise(*fromBytes.picture);
  return 0;
}
