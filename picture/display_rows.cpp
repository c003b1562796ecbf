/*
 * Turns one bitmap row into opaque 32-bit colour words. Indexed pixels go through a table built
 * from the palette, 24-bit pixels are reordered directly, and 16- and 32-bit ones are split by the
 * bitmap's masks and scaled by Channel.
 */
#include "picture/display_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "picture/packed_pixels.h"

namespace tarnwick {

namespace {

// A channel of `mask` bits scaled to 0..255: its largest value shows as 255.
std::uint8_t Channel(std::uint32_t value, std::uint32_t mask) {
  // A zero mask has no lowest set bit to shift to and would make max 0, a division by zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  const std::uint64_t v = (value & mask) >> shift;
  // Mask 0x7C00 gives shift 10 and max 31, so value 0x4000 becomes 16 and then 16 * 255 / 31 =
  // 131. The product needs 64 bits when a mask is wide.
  return static_cast<std::uint8_t>(v * 255 / max);
}

std::uint32_t ToRgb32(const tagPALETTEENTRY& e) {
  return 0xFF000000u | (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
}

}  // namespace

void RenderRowRgb32(const TBitmap& bitmap, int y, std::uint32_t* out) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  const int w = bitmap.Width();
  const int bpp = bitmap.BitsPerPixel();
  if (bpp <= 8) {
    const TPaletteEntries colours = IndexColours(bitmap.Palette(), 256);
    // An 8-bit pixel can be any byte value, so the table needs 256 entries however short the
    // palette is.
    std::uint32_t lut[256];
    std::transform(colours.begin(), colours.end(), lut, ToRgb32);
    const bool packed = bpp == 1 || bpp == 4;
    for (int x = 0; x < w; ++x) {
      const auto at = static_cast<std::size_t>(x);
      out[x] = lut[packed ? PackedPixel(row, at, static_cast<unsigned>(bpp)) : row[at]];
    }
    return;
  }
  if (bpp == 24) {
    for (int x = 0; x < w; ++x, row += 3) {
      // Stored order is blue, green, red: bytes 10 20 30 (hex) become 0xFF302010.
      out[x] = 0xFF000000u | (std::uint32_t{row[2]} << 16) | (std::uint32_t{row[1]} << 8) | row[0];
    }
    return;
  }
  const TColorMasks& m = bitmap.Masks();
  for (int x = 0; x < w; ++x) {
    std::uint32_t v = 0;
    if (bpp == 16) {
      // Low byte first: bytes 00 7C make 0x7C00, which the 15-bit masks show as pure red,
      // 0xFFFF0000.
      v = row[2 * x] | (std::uint32_t{row[2 * x + 1]} << 8);
    } else {
      const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
      v = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    }
    out[x] = 0xFF000000u | (std::uint32_t{Channel(v, m.red)} << 16) | (std::uint32_t{Channel(v, m.green)} << 8) |
             Channel(v, m.blue);
  }
}

}  // namespace tarnwick
