// Pictures for tests: built in code, their pixels read back, and compared whole.
//
// A pixel's value is its palette index at 1, 4 and 8 bpp and its colour 0xRRGGBB at 24 bpp. Every
// builder here, the canvas and the BMP files of bmp_builder.h pack pixels into rows one way:
// PutRowPixel.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "codecs/bmp_io.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "tests/support/write_file.h"

namespace tarnwick::testing {

using Bytes = std::vector<std::uint8_t>;

// Pixel x of a row of `bitsPerPixel` (1, 4, 8 or 24) bits: at 1 and 4 bpp the left pixel in the
// high bits, at 24 bpp blue, green, red. The other pixels of the row stay as they are.
inline void PutRowPixel(std::uint8_t* row, int x, int bitsPerPixel, std::uint32_t value) {
  const auto ux = static_cast<std::size_t>(x);
  if (bitsPerPixel == 24) {
    row[3 * ux] = static_cast<std::uint8_t>(value);
    row[3 * ux + 1] = static_cast<std::uint8_t>(value >> 8);
    row[3 * ux + 2] = static_cast<std::uint8_t>(value >> 16);
    return;
  }
  const auto bits = static_cast<unsigned>(bitsPerPixel);
  const std::size_t perByte = 8 / bits;
  const unsigned shift = 8 - bits * static_cast<unsigned>(1 + ux % perByte);
  const unsigned mask = (1u << bits) - 1;
  std::uint8_t& byte = row[ux / perByte];
  byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (value & mask) << shift);
}

inline std::uint32_t RowPixel(const std::uint8_t* row, int x, int bitsPerPixel) {
  const auto ux = static_cast<std::size_t>(x);
  if (bitsPerPixel == 24) {
    return std::uint32_t{row[3 * ux + 2]} << 16 | std::uint32_t{row[3 * ux + 1]} << 8 | row[3 * ux];
  }
  const auto bits = static_cast<unsigned>(bitsPerPixel);
  const std::size_t perByte = 8 / bits;
  const unsigned shift = 8 - bits * static_cast<unsigned>(1 + ux % perByte);
  return (row[ux / perByte] >> shift) & ((1u << bits) - 1);
}

inline void PutPixel(TBitmap& picture, int x, int y, std::uint32_t value) {
  PutRowPixel(picture.ScanLine(y), x, picture.BitsPerPixel(), value);
}

inline std::uint32_t PixelAt(const TBitmap& picture, int x, int y) {
  return RowPixel(picture.ScanLine(y), x, picture.BitsPerPixel());
}

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};

constexpr std::uint32_t Rrggbb(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

// The colour of pixel (x, y) of a 24 bpp picture.
inline Rgb ColourAt(const TBitmap& picture, int x, int y) {
  const std::uint32_t v = PixelAt(picture, x, y);
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// `count` grey levels from black to white, evenly spaced.
inline TPaletteEntries Greys(int count) {
  TPaletteEntries greys;
  for (int i = 0; i < count; ++i) {
    const auto level = static_cast<std::uint8_t>(count > 1 ? i * 255 / (count - 1) : 0);
    greys.push_back({level, level, level, 0});
  }
  return greys;
}

// A new picture as the program makes one: the format's default palette, every pixel white.
inline TBitmap NewPicture(TPixelFormat format, int width, int height) {
  TBitmap picture;
  picture.SetPixelFormat(format);
  picture.SetSize(width, height);
  return picture;
}

// A 1, 4, 8 or 24 bpp picture whose pixel (x, y) has the value pixel(x, y); `palette`, when not
// empty, replaces the format's default one.
inline TBitmap PictureOf(TPixelFormat format, int width, int height, const TPaletteEntries& palette,
                         const std::function<std::uint32_t(int x, int y)>& pixel) {
  TBitmap picture = NewPicture(format, width, height);
  if (!palette.empty()) picture.SetPaletteEntries(palette);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) PutPixel(picture, x, y, pixel(x, y));
  }
  return picture;
}

// The same from the values of every pixel, row by row from the top.
inline TBitmap PictureOf(TPixelFormat format, int width, int height, const TPaletteEntries& palette,
                         const std::vector<std::uint32_t>& pixels) {
  return PictureOf(format, width, height, palette, [&pixels, width](int x, int y) {
    return pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
  });
}

// A 24 bpp picture from the colours of every pixel, row by row from the top.
inline TBitmap Picture24(int width, int height, const std::vector<Rgb>& pixels) {
  return PictureOf(pf24bit, width, height, {}, [&pixels, width](int x, int y) {
    return Rrggbb(pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)));
  });
}

// Overwrites the first bytes of row y.
inline void SetRow(TBitmap& picture, int y, const Bytes& bytes) {
  std::uint8_t* row = picture.ScanLine(y);
  for (std::uint8_t b : bytes) *row++ = b;
}

// A new picture, one row per entry of `rows`, each row starting with its bytes; `palette`, when not
// empty, replaces the format's default one.
inline TBitmap PictureWithRows(TPixelFormat format, int width, const std::vector<Bytes>& rows,
                               const TPaletteEntries& palette = {}) {
  TBitmap picture = NewPicture(format, width, static_cast<int>(rows.size()));
  if (!palette.empty()) picture.SetPaletteEntries(palette);
  for (std::size_t y = 0; y < rows.size(); ++y) SetRow(picture, static_cast<int>(y), rows[y]);
  return picture;
}

// The rows of the 16 x 2 arrow of the hex data file's worked example, the golden file
// tests/data/export/arrow_1bpp.txt: FF 00 and 81 7E, bit 1 white.
inline const std::vector<Bytes>& ArrowRows() {
  static const std::vector<Bytes> rows = {{0xFF, 0x00}, {0x81, 0x7E}};
  return rows;
}

inline TBitmap ArrowPicture() { return PictureWithRows(pf1bit, 16, ArrowRows()); }

// The picture in the file, as the window and tarnwick-cli load it.
inline TBitmap LoadedPicture(const std::filesystem::path& path) { return ReadBmpFile(path); }

// `count` colours, each channel one of `levels` levels from 0 to 255.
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

// Row y of `picture`, all Stride() bytes of it.
inline Bytes RowBytes(const TBitmap& picture, int y) {
  const std::uint8_t* row = picture.ScanLine(y);
  return {row, row + picture.Stride()};
}

// Every row, top first; none for a picture 0 pixels wide.
inline std::vector<Bytes> AllRows(const TBitmap& picture) {
  std::vector<Bytes> rows;
  if (picture.Width() == 0) return rows;
  for (int y = 0; y < picture.Height(); ++y) rows.push_back(RowBytes(picture, y));
  return rows;
}

inline TPaletteEntries PaletteOf(const TBitmap& picture) {
  return picture.Palette() ? *picture.Palette() : TPaletteEntries{};
}

// The colour pixel (x, y) is shown in: a 24 bpp pixel's own; a 1 or 4 bpp pixel's table entry,
// black past the table's end.
inline Rgb ShownColour(const TBitmap& picture, int x, int y) {
  if (picture.BitsPerPixel() == 24) return ColourAt(picture, x, y);
  const TPaletteEntries table = PaletteOf(picture);
  const std::uint32_t index = PixelAt(picture, x, y);
  if (index >= table.size()) return kBlack;
  return {table[index].peRed, table[index].peGreen, table[index].peBlue};
}

// Everything a bitmap holds: size, format, palette, masks and every row byte for byte.
inline void ExpectSamePicture(const TBitmap& actual, const TBitmap& expected) {
  EXPECT_EQ(actual.Width(), expected.Width());
  EXPECT_EQ(actual.Height(), expected.Height());
  EXPECT_EQ(actual.PixelFormat(), expected.PixelFormat());
  EXPECT_EQ(actual.BitsPerPixel(), expected.BitsPerPixel());
  EXPECT_EQ(actual.Palette() == nullptr, expected.Palette() == nullptr);
  EXPECT_EQ(PaletteOf(actual), PaletteOf(expected));
  EXPECT_EQ(actual.Masks().red, expected.Masks().red);
  EXPECT_EQ(actual.Masks().green, expected.Masks().green);
  EXPECT_EQ(actual.Masks().blue, expected.Masks().blue);
  EXPECT_EQ(AllRows(actual), AllRows(expected));
}

}  // namespace tarnwick::testing
