// Pictures built in code for the conversion tests, and views of their rows.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/bitmap.h"

namespace tarnwick::testing {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};

// A 24 bpp picture from its pixels, row by row from the top.
inline TBitmap Picture24(int width, int height, const std::vector<Rgb>& pixels) {
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const Rgb& p = pixels.at(static_cast<std::size_t>(y * width + x));
      row[3 * x] = p.b;
      row[3 * x + 1] = p.g;
      row[3 * x + 2] = p.r;
    }
  }
  return picture;
}

// A 1 or 4 bpp picture with its own palette and one palette index per pixel.
inline TBitmap PictureIndexed(TPixelFormat format, int width, int height, TPaletteEntries palette,
                              const std::vector<unsigned>& indices) {
  TBitmap picture;
  picture.SetPixelFormat(format);
  picture.SetSize(width, height);
  picture.SetPaletteEntries(std::move(palette));
  const int bits = format == pf1bit ? 1 : 4;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    std::memset(row, 0, picture.Stride());
    for (int x = 0; x < width; ++x) {
      const unsigned index = indices.at(static_cast<std::size_t>(y * width + x));
      const int shift = 8 - bits - (x * bits) % 8;
      row[x * bits / 8] = static_cast<std::uint8_t>(row[x * bits / 8] | index << shift);
    }
  }
  return picture;
}

// Every byte of row y, padding included.
inline std::vector<std::uint8_t> RowBytes(const TBitmap& picture, int y) {
  const std::uint8_t* row = picture.ScanLine(y);
  return {row, row + picture.Stride()};
}

// Every row of a picture, padding included.
inline std::vector<std::vector<std::uint8_t>> AllRows(const TBitmap& picture) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < picture.Height(); ++y) rows.push_back(RowBytes(picture, y));
  return rows;
}

// The palette index of pixel (x, y) of a 1 or 4 bpp picture.
inline unsigned IndexAt(const TBitmap& picture, int x, int y) {
  const std::uint8_t* row = picture.ScanLine(y);
  if (picture.BitsPerPixel() == 1) return (row[x / 8] >> (7 - x % 8)) & 1u;
  return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu;
}

inline Rgb ColourAt(const TBitmap& picture, int x, int y) {
  const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

inline std::vector<Rgb> RandomPixels(std::mt19937& random, std::size_t count, int levels) {
  std::uniform_int_distribution<int> level(0, levels - 1);
  const int step = levels > 1 ? 255 / (levels - 1) : 0;
  std::vector<Rgb> pixels(count);
  for (Rgb& p : pixels) {
    p = {static_cast<std::uint8_t>(level(random) * step), static_cast<std::uint8_t>(level(random) * step),
         static_cast<std::uint8_t>(level(random) * step)};
  }
  return pixels;
}

}  // namespace tarnwick::testing
