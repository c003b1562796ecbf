// The monochrome conversion: every pixel whose grey level (R + G + B) div 3 reaches the threshold
// becomes white, every other pixel black.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "convert/conversions.h"
#include "convert/new_bitmap.h"

namespace tarnwick {

namespace {

// (R + G + B) div 3 >= t exactly when R + G + B >= 3t: the division is not needed.
constexpr int kThreshold24 = 128;
constexpr int kThreshold4 = 200;

// Packs one bit per pixel, the leftmost in the high bit; bits past the last pixel stay 0.
template <typename IsWhite>
void PackRow(pByteArray out, int width, IsWhite isWhite) {
  const int whole = width / 8;
  for (int i = 0; i < whole; ++i) {
    unsigned byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = byte << 1 | (isWhite(i * 8 + bit) ? 1u : 0u);
    out[i] = static_cast<std::uint8_t>(byte);
  }
  if (width % 8 != 0) {
    unsigned byte = 0;
    for (int x = whole * 8; x < width; ++x) byte |= (isWhite(x) ? 0x80u : 0u) >> (x % 8);
    out[whole] = static_cast<std::uint8_t>(byte);
  }
}

}  // namespace

TBitmap ConvertToMonochrome(const TBitmap& original) {
  const TPixelFormat format = original.PixelFormat();
  const int width = original.Width();
  const int height = original.Height();
  // The result keeps the default 2-colour palette, which holds black as index 0 and white as 1:
  // storing black or white through the canvas comes down to writing the bit.
  TBitmap result = NewWhiteBitmap(pf1bit, width, height);

  if (format == pf24bit && original.BitsPerPixel() == 24) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = original.ScanLine(y);
      PackRow(result.ScanLine(y), width, [in](int x) {
        const std::uint8_t* p = in + 3 * static_cast<std::ptrdiff_t>(x);
        return p[0] + p[1] + p[2] >= 3 * kThreshold24;
      });
    }
    return result;
  }

  if (format == pf4bit && original.BitsPerPixel() == 4) {
    // The picture's own colours. A record not filled by the palette stays (0, 0, 0), so an index
    // at or past the end of a short palette reads as black.
    TMaxLogPalette LogicalPalette4bpp{};
    GetPaletteEntries(original.Palette(), 0, 255, LogicalPalette4bpp.palPalEntry.data());
    std::array<bool, 16> white{};
    for (std::size_t i = 0; i < white.size(); ++i) {
      const tagPALETTEENTRY& e = LogicalPalette4bpp.palPalEntry[i];
      white[i] = e.peRed + e.peGreen + e.peBlue >= 3 * kThreshold4;
    }
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = original.ScanLine(y);
      PackRow(result.ScanLine(y), width, [in, &white](int x) {
        const std::uint8_t myOctet = (x % 2 == 0) ? in[x / 2] >> 4 : in[x / 2] & 0x0F;
        return white[myOctet];
      });
    }
    return result;
  }

  throw std::invalid_argument("ConvertToMonochrome needs a 24 bpp or 4 bpp picture");
}

}  // namespace tarnwick
