// Small BMP files for the window tests: a picture given pixel by pixel, written bottom row first
// with a 40-byte header by the tests' BMP builder.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/bmp_builder.h"

namespace tarnwick::testing {

// A picture of width x height at 1, 4, 8 or 24 bits per pixel. pixel(x, y) gives an index for
// 1, 4 and 8 bpp and 0xRRGGBB for 24 bpp; palette entries are 0xRRGGBB.
inline std::vector<std::uint8_t> BmpFile(int width, int height, int bitsPerPixel,
                                         const std::vector<std::uint32_t>& palette,
                                         const std::function<std::uint32_t(int, int)>& pixel) {
  const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
  Bytes rows;
  for (int y = height - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, y);
      const auto ux = static_cast<std::size_t>(x);
      switch (bitsPerPixel) {
        case 1: row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] | (v & 1) << (7 - ux % 8)); break;
        case 4: row[ux / 2] = static_cast<std::uint8_t>(row[ux / 2] | (v & 15) << (ux % 2 ? 0 : 4)); break;
        case 8: row[ux] = static_cast<std::uint8_t>(v); break;
        default:
          row[3 * ux] = static_cast<std::uint8_t>(v);
          row[3 * ux + 1] = static_cast<std::uint8_t>(v >> 8);
          row[3 * ux + 2] = static_cast<std::uint8_t>(v >> 16);
          break;
      }
    }
    rows.insert(rows.end(), row.begin(), row.end());
  }
  std::vector<tagPALETTEENTRY> colours;
  for (std::uint32_t c : palette) {
    colours.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 0});
  }
  return BmpBuilder()
      .width(width)
      .height(height)
      .bitsPerPixel(static_cast<std::uint16_t>(bitsPerPixel))
      .clrUsed(static_cast<std::uint32_t>(palette.size()))
      .colours(std::move(colours))
      .pixels(std::move(rows))
      .bytes();
}

}  // namespace tarnwick::testing
