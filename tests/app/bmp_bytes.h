// Small BMP files for the window tests, built in memory: BITMAPINFOHEADER, bottom row first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tarnwick::testing {

// A picture of width x height at 1, 4, 8 or 24 bits per pixel. pixel(x, y) gives an index for
// 1, 4 and 8 bpp and 0xRRGGBB for 24 bpp; palette entries are 0xRRGGBB.
inline std::vector<std::uint8_t> BmpFile(int width, int height, int bitsPerPixel,
                                         const std::vector<std::uint32_t>& palette,
                                         const std::function<std::uint32_t(int, int)>& pixel) {
  const std::uint32_t stride =
      (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bitsPerPixel) + 31) / 32 * 4;
  const std::uint32_t bfOffBits = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
  const std::uint32_t biSizeImage = stride * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> file;
  auto u16 = [&](std::uint32_t v) {
    file.push_back(static_cast<std::uint8_t>(v));
    file.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  file.push_back('B');
  file.push_back('M');
  u32(bfOffBits + biSizeImage);  // bfSize
  u32(0);                        // bfReserved1, bfReserved2
  u32(bfOffBits);
  u32(40);  // biSize
  u32(static_cast<std::uint32_t>(width));
  u32(static_cast<std::uint32_t>(height));
  u16(1);  // biPlanes
  u16(static_cast<std::uint32_t>(bitsPerPixel));
  u32(0);  // biCompression: BI_RGB
  u32(biSizeImage);
  u32(2835);  // biXPelsPerMeter
  u32(2835);  // biYPelsPerMeter
  u32(static_cast<std::uint32_t>(palette.size()));  // biClrUsed
  u32(0);                                            // biClrImportant
  for (std::uint32_t c : palette) {
    file.push_back(static_cast<std::uint8_t>(c));        // blue
    file.push_back(static_cast<std::uint8_t>(c >> 8));   // green
    file.push_back(static_cast<std::uint8_t>(c >> 16));  // red
    file.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(stride, 0);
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
    file.insert(file.end(), row.begin(), row.end());
  }
  return file;
}

}  // namespace tarnwick::testing
