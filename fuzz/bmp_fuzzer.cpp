// Feeds arbitrary bytes to the BMP reader, from memory and as a file (a memory file, through the
// reading the programs use: DecodeBmpFile and ReadBmpFile), and stops at once when the two give
// different pictures or errors. For every picture that loads it runs what the window would run on
// it: the display decoding, every conversion that accepts it, both hex writers and the BMP writer,
// and options of tarnwick-cli chosen from the input's bytes (fitting, dithering, the median cut, a
// layout).
// Where tarnwick-cli would read the file's rows as it goes instead of loading it (an uncompressed
// 1, 4 or 24 bpp file holding every pixel), it stops when those rows, the hex data file written from
// them or the conversions of them differ from the loaded picture's, and when a file whose rows
// would be read as they go does not load.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "codecs/pixel_rows.h"
#include "convert/conversions.h"
#include "export/hex_file.h"
#include "files/destination.h"
#include "files/picture_input.h"
#include "fuzz/exercise.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"

namespace {

using namespace tarnwick;

// The rows read as they go against the picture loaded: blocks of 64 bytes, so that most pictures
// take several reads.
void ExpectSameRows(const std::string& path, const fuzzing::Attempt& loaded, const PixelDataExtent& extent) {
  const std::optional<PixelRows> rows = OpenBmpPixelRows(path, fuzzing::kMaxFuzzPixelBytes, 64);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzzing::kMaxFuzzPixelBytes;
  using fuzzing::Try;
  PixelDataExtent extent;
  const fuzzing::Attempt fromBytes =
      Try([&] { return DecodeBmp(std::span<const std::uint8_t>(data, size), kMaxFuzzPixelBytes, &extent); });

  const int fd = fuzzing::AsMemoryFile(data, size);
  const std::string path = fuzzing::PathOf(fd);
  fuzzing::ExpectSame(fromBytes, Try([&] { return DecodeBmpFile(fd, kMaxFuzzPixelBytes); }));
  // ReadBmpFile has the real limit; it only runs where that limit gives what the small one gave.
  if (fromBytes.error != ImageErrorKind::TooLarge) fuzzing::ExpectSame(fromBytes, Try([&] { return ReadBmpFile(path); }));
  ExpectSameRows(path, fromBytes, extent);

  // A refusal with a message is what a bad file should get; a picture goes on through the program.
  if (fromBytes.picture) {
    fuzzing::Choices choose(data, size);
    fuzzing::Exercise(*fromBytes.picture, choose);
  }
  return 0;
}
