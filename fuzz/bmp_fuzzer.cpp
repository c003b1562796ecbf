// Feeds arbitrary bytes to the BMP reader and, for every picture that loads, runs what the window
// would run on it: the display decoding, every conversion that accepts it, both hex writers and
// the BMP writer, all in memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "convert/conversions.h"
#include "export/hex_file.h"
#include "image/bmp_io.h"
#include "image/image_error.h"

namespace {

using namespace tarnwick;

// The reader's limit check is tested at its real value elsewhere; here a small one keeps every
// input fast: a tiny file may claim a picture of hundreds of megabytes, which is legal (missing
// pixels are 0) but costs the sanitizers dearly and teaches the fuzzer nothing.
constexpr std::uint64_t kMaxFuzzPixelBytes = std::uint64_t{1} << 18;

void Exercise(const TBitmap& original) {
  std::vector<std::uint32_t> row(static_cast<std::size_t>(original.Width()));
  for (int y = 0; y < original.Height(); ++y) RenderRowRgb32(original, y, row.data());

  const TPixelFormat format = original.PixelFormat();
  if (exporting::HasHexLayout(format)) {
    exporting::FormatHexFile(exporting::OriginalHexData(original, "fuzz.bmp"));
  }
  SixteenColourResult result;
  for (Conversion c : {Conversion::Monochrome, Conversion::SixteenColors, Conversion::Copy, Conversion::Darken,
                       Conversion::Invert}) {
    TBitmap converted;
    try {
      converted = RunConversion(c, original, result);
    } catch (const std::invalid_argument&) {
      continue;  // a format this conversion does not take
    }
    exporting::FormatHexFile(
        exporting::ConvertedHexData(converted, c == Conversion::SixteenColors ? &result : nullptr, "fuzz.bmp"));
    EncodeBmp(converted);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap picture;
  try {
    picture = DecodeBmp(std::span<const std::uint8_t>(data, size), kMaxFuzzPixelBytes);
  } catch (const EImageError&) {
    return 0;  // refused with a message: exactly what a bad file should get
  }
  Exercise(picture);
  return 0;
}
