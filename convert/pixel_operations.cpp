// The three hidden operations: pass-through copy, darkening by 10 % and colour inversion.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "convert/conversions.h"
#include "convert/new_bitmap.h"

namespace tarnwick {

namespace {

bool HoldsItsFormat(const TBitmap& picture) {
  switch (picture.PixelFormat()) {
    case pf1bit: return picture.BitsPerPixel() == 1;
    case pf4bit: return picture.BitsPerPixel() == 4;
    case pf24bit: return picture.BitsPerPixel() == 24;
    default: return false;
  }
}

// The bytes of a row that the operation handles.
std::size_t HandledBytes(TPixelFormat format, int width, bool invert) {
  const auto w = static_cast<std::size_t>(width);
  switch (format) {
    case pf24bit: return 3 * w;
    // Copy moves whole bytes only; inversion reaches the last pixel of an odd row too.
    case pf4bit: return invert ? (w + 1) / 2 : w / 2;
    default: return w / 8;
  }
}

TBitmap CopyOrInvert(const TBitmap& original, bool invert) {
  if (!HoldsItsFormat(original)) throw std::invalid_argument("the picture is not 1, 4 or 24 bpp");
  const int width = original.Width();
  const int height = original.Height();
  const TPixelFormat format = original.PixelFormat();
  TBitmap output = NewWhiteBitmap(format, width, height);
  const std::size_t bytes = HandledBytes(format, width, invert);
  // Inverting the last byte of an odd 4 bpp row would also set its padding nibble: keep that 0.
  const bool oddNibble = invert && format == pf4bit && width % 2 == 1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = original.ScanLine(y);
    pByteArray out = output.ScanLine(y);
    if (!invert) {
      std::memcpy(out, in, bytes);
      continue;
    }
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~in[i]);
    if (oddNibble) out[bytes - 1] &= 0xF0;
  }
  return output;
}

}  // namespace

TBitmap CopyPicture(const TBitmap& original) { return CopyOrInvert(original, false); }

TBitmap InvertPicture(const TBitmap& original) { return CopyOrInvert(original, true); }

TBitmap DarkenPicture(const TBitmap& original) {
  if (original.PixelFormat() != pf24bit || original.BitsPerPixel() != 24) {
    throw std::invalid_argument("DarkenPicture needs a 24 bpp picture");
  }
  std::array<std::uint8_t, 256> darker{};
  for (unsigned v = 0; v < 256; ++v) darker[v] = static_cast<std::uint8_t>(v * 90 / 100);
  // The working copy is darkened in place and is the result; it keeps the original's palette, if
  // any, and its rows' padding.
  TBitmap work = original;
  const std::size_t bytes = 3 * static_cast<std::size_t>(work.Width());
  for (int y = 0; y < work.Height(); ++y) {
    pByteArray row = work.ScanLine(y);
    for (std::size_t i = 0; i < bytes; ++i) row[i] = darker[row[i]];
  }
  return work;
}

}  // namespace tarnwick
