// Setting single pixels by colour, for tests that draw pictures or build the expected result the
// plain way: a 24 bpp pixel takes the colour, an indexed pixel the nearest entry of its palette.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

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
  std::uint8_t* row = bitmap.ScanLine(y);
  const int bits = bitmap.BitsPerPixel();
  if (bits == 24) {
    row[3 * x] = b;
    row[3 * x + 1] = g;
    row[3 * x + 2] = r;
    return;
  }
  const HPALETTE palette = bitmap.Palette();
  const auto index = static_cast<unsigned>(palette ? NearestPaletteIndex(*palette, r, g, b) : 0);
  const int perByte = 8 / bits;
  const int shift = 8 - bits * (1 + x % perByte);
  std::uint8_t& byte = row[x / perByte];
  byte = static_cast<std::uint8_t>((byte & ~(((1u << bits) - 1) << shift)) | index << shift);
}

}  // namespace tarnwick::testing
