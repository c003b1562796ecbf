// The three hidden operations: pass-through copy, darkening by 10 % and colour inversion.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "convert/conversions.h"
#include "convert/new_bitmap.h"

namespace tarnwick {

namespace {

// 24 bpp: whole pixels are whole bytes, and the result has no palette, as always.
TBitmap CopyOrInvert24(const TBitmap& original, bool invert) {
  TBitmap output = NewWhiteBitmap(pf24bit, original.Width(), original.Height());
  const std::size_t bytes = 3 * static_cast<std::size_t>(original.Width());
  for (int y = 0; y < original.Height(); ++y) {
    const std::uint8_t* in = original.ScanLine(y);
    pByteArray out = output.ScanLine(y);
    if (!invert) {
      std::memcpy(out, in, bytes);
      continue;
    }
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~in[i]);
  }
  return output;
}

// The inverted picture shows the original's colours inverted: its index j is the original's index
// last - j, so its entry j is the inverse of the original's entry last - j. The table always has
// all 2 or 16 entries, so every index the inversion makes has a colour: black where the original's
// table has no entry to invert.
TPaletteEntries InvertedTable(const Palette& original, unsigned entries) {
  TPaletteEntries inverted(entries, tagPALETTEENTRY{0, 0, 0, 0});
  for (unsigned j = 0; j < entries; ++j) {
    const unsigned from = entries - 1 - j;
    if (from >= original.size()) continue;
    const tagPALETTEENTRY& c = original.ColourOf(from);
    inverted[j] = {static_cast<std::uint8_t>(255 - c.peRed), static_cast<std::uint8_t>(255 - c.peGreen),
                   static_cast<std::uint8_t>(255 - c.peBlue), 0};
  }
  return inverted;
}

// 1 and 4 bpp: every pixel of the row, up to the last one's bits; the free bits after it stay 0.
TBitmap CopyOrInvertIndexed(const TBitmap& original, bool invert) {
  const int width = original.Width();
  const TPixelFormat format = original.PixelFormat();
  const auto bits = static_cast<std::size_t>(original.BitsPerPixel());
  TBitmap output = NewWhiteBitmap(format, width, original.Height());
  const std::size_t rowBits = static_cast<std::size_t>(width) * bits;
  const std::size_t bytes = (rowBits + 7) / 8;
  // The bits of the last byte that hold pixels: the high ones.
  const auto lastMask = static_cast<std::uint8_t>(rowBits % 8 == 0 ? 0xFF : 0xFF << (8 - rowBits % 8));
  for (int y = 0; y < original.Height(); ++y) {
    const std::uint8_t* in = original.ScanLine(y);
    pByteArray out = output.ScanLine(y);
    for (std::size_t i = 0; i < bytes; ++i) out[i] = invert ? static_cast<std::uint8_t>(~in[i]) : in[i];
    if (bytes > 0) out[bytes - 1] &= lastMask;
  }
  const TPaletteEntries* const palette = original.Palette();
  if (invert) {
    output.SetPaletteEntries(InvertedTable(Palette(palette), format == pf1bit ? 2 : 16));
  } else {
    // The copy is the original picture: the same indices shown through the same table.
    output.SetPaletteEntries(palette != nullptr ? *palette : TPaletteEntries{});
  }
  return output;
}

TBitmap CopyOrInvert(const TBitmap& original, bool invert) {
  const std::optional<Depth> depth = HeldDepth(original);
  if (!depth) throw std::invalid_argument("the picture is not 1, 4 or 24 bpp");
  return *depth == Depth::TwentyFour ? CopyOrInvert24(original, invert) : CopyOrInvertIndexed(original, invert);
}

}  // namespace

TBitmap CopyPicture(const TBitmap& original) { return CopyOrInvert(original, false); }

TBitmap InvertPicture(const TBitmap& original) { return CopyOrInvert(original, true); }

TBitmap DarkenPicture(const TBitmap& original) {
  if (HeldDepth(original) != Depth::TwentyFour) {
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
