// Feeds arbitrary text to the hex data file reader and, for every file it reads back, checks what
// `tarnwick-cli unhex` and `hex --format c` rely on: the data it returns formats to a hex data
// file that reads back to the same picture and text, and encodes as a BMP file and a C header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codecs/bmp_io.h"
#include "export/c_header.h"
#include "export/hex_file.h"
#include "export/hex_parse.h"

namespace {

using namespace tarnwick;

// As in the BMP fuzzer: a small limit keeps every input fast; the real one is tested elsewhere.
constexpr std::uint64_t kMaxFuzzPixelBytes = std::uint64_t{1} << 18;

bool SamePicture(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
      a.BitsPerPixel() != b.BitsPerPixel() || (a.Palette() == nullptr) != (b.Palette() == nullptr) ||
      (a.Palette() != nullptr && *a.Palette() != *b.Palette()))
    return false;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride()) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  exporting::HexData parsed;
  try {
    parsed = exporting::ParseHexFile(text, kMaxFuzzPixelBytes);
  } catch (const exporting::EHexFileError&) {
    return 0;  // refused with the line and the reason: exactly what a bad file should get
  }
  // What the writer makes of it must read back to the same picture, and format to the same text.
  const std::string written = exporting::FormatHexFile(parsed);
  const exporting::HexData again = exporting::ParseHexFile(written, kMaxFuzzPixelBytes);
  if (!SamePicture(again.picture, parsed.picture) || again.colourTable != parsed.colourTable ||
      exporting::FormatHexFile(again) != written)
    __builtin_trap();
  EncodeBmp(parsed.picture);
  exporting::FormatCHeader(parsed, "fuzz");
  return 0;
}
