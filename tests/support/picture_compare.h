// Comparing pictures in tests: every row byte for byte, and everything else a bitmap holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "image/bitmap.h"

namespace tarnwick::testing {

// Row y of `picture`, all Stride() bytes of it.
inline std::vector<std::uint8_t> RowBytes(const TBitmap& picture, int y) {
  const std::uint8_t* row = picture.ScanLine(y);
  return {row, row + picture.Stride()};
}

// Every row, top first.
inline std::vector<std::vector<std::uint8_t>> AllRows(const TBitmap& picture) {
  std::vector<std::vector<std::uint8_t>> rows;
  if (picture.Width() == 0) return rows;
  for (int y = 0; y < picture.Height(); ++y) rows.push_back(RowBytes(picture, y));
  return rows;
}

inline TPaletteEntries PaletteOf(const TBitmap& picture) {
  return picture.Palette() ? *picture.Palette() : TPaletteEntries{};
}

// The text of the error `action` throws, or "no error".
template <typename Action>
std::string ErrorText(Action&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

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
