// Setting single pixels by colour, for tests that draw pictures or build the expected result the
// plain way: a 24 bpp pixel takes the colour, an indexed pixel the nearest entry of its palette.
#pragma once

#include <cstdint>

#include "picture/bitmap.h"
#include "tests/support/pictures.h"

namespace tarnwick::testing {

// $00BBGGRR: red in bits 7..0, green in 15..8, blue in 23..16.
using TColor = std::uint32_t;
constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor{r} | (TColor{g} << 8) | (TColor{b} << 16);
}

// Pixel (x, y) of a 1, 4, 8 or 24 bpp bitmap, which must hold it.
inline void SetPixel(TBitmap& bitmap, int x, int y, TColor colour) {
  const auto r = static_cast<std::uint8_t>(colour);
  const auto g = static_cast<std::uint8_t>(colour >> 8);
  const auto b = static_cast<std::uint8_t>(colour >> 16);
  if (bitmap.BitsPerPixel() == 24) {
    PutPixel(bitmap, x, y, Rrggbb({r, g, b}));
    return;
  }
  const TPaletteEntries* const palette = bitmap.Palette();
  PutPixel(bitmap, x, y, static_cast<std::uint32_t>(palette ? NearestPaletteIndex(*palette, r, g, b) : 0));
}

}  // namespace tarnwick::testing
