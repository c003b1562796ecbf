// Small pictures built through the bitmap API, and file helpers, for the export tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "image/bitmap.h"

namespace tarnwick::exporting::testing {

// A new bitmap of that format and size: the default palette of the format, all pixels white.
inline TBitmap Picture(TPixelFormat format, int width, int height) {
  TBitmap picture;
  picture.SetPixelFormat(format);
  picture.SetSize(width, height);
  return picture;
}

// Overwrites the first bytes of row y.
inline void SetRow(TBitmap& picture, int y, std::initializer_list<std::uint8_t> bytes) {
  std::uint8_t* row = picture.ScanLine(y);
  for (std::uint8_t b : bytes) *row++ = b;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tarnwick::exporting::testing
