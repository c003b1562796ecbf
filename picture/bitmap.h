// The raster image model: pixel formats, row views and the bitmap value type. Qt-free; used from
// one thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "picture/palette.h"

namespace tarnwick {

// Order matters: it is the order of the platform's enumeration.
enum TPixelFormat : std::uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};

// True for the three formats the program converts and exports.
constexpr bool IsSupportedFormat(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf24bit; }

// The three depths the program converts and exports, in the core's own terms.
enum class Depth { One, Four, TwentyFour };

// The depth of a supported format; nullopt for the six others.
constexpr std::optional<Depth> DepthOfFormat(TPixelFormat f) {
  switch (f) {
    case pf1bit: return Depth::One;
    case pf4bit: return Depth::Four;
    case pf24bit: return Depth::TwentyFour;
    default: return std::nullopt;
  }
}

constexpr unsigned BitsPerPixelOf(Depth d) {
  switch (d) {
    case Depth::One: return 1;
    case Depth::Four: return 4;
    case Depth::TwentyFour: break;
  }
  return 24;
}

// The pixel format of a depth.
constexpr TPixelFormat FormatOf(Depth d) {
  switch (d) {
    case Depth::One: return pf1bit;
    case Depth::Four: return pf4bit;
    case Depth::TwentyFour: break;
  }
  return pf24bit;
}

// The depth of a picture that really is 1, 4 or 24 bpp: a supported format whose rows are held
// with its number of bits a pixel. nullopt otherwise, so no row is read in another layout than
// the one its format promises.
constexpr std::optional<Depth> HeldDepth(TPixelFormat format, int bitsPerPixel) {
  const std::optional<Depth> depth = DepthOfFormat(format);
  if (!depth || static_cast<int>(BitsPerPixelOf(*depth)) != bitsPerPixel) return std::nullopt;
  return depth;
}

// The same for a picture or its rows (TBitmap, PixelRows).
template <class Picture>
std::optional<Depth> HeldDepth(const Picture& picture) {
  return HeldDepth(picture.PixelFormat(), picture.BitsPerPixel());
}

// The words the program shows for a pixel format: "1 bit per pixel", "4 bits per pixel",
// "24 bits per pixel", and "not supported" for every other one.
constexpr const char* PixelFormatWords(TPixelFormat f) {
  switch (f) {
    case pf1bit: return "1 bit per pixel";
    case pf4bit: return "4 bits per pixel";
    case pf24bit: return "24 bits per pixel";
    default: return "not supported";
  }
}

// Bytes per row of `width` pixels of `bitsPerPixel` bits, each row padded to 32 bits: the one
// row-size rule of the bitmaps, the BMP reader and the hex data file reader. In 64 bits, so that no
// width a file can claim (below 2^32, at most 32 bits a pixel) overflows it; the rows of a picture
// can, so their size is PixelBytes'.
constexpr std::uint64_t RowStride(std::uint64_t width, unsigned bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

// The bytes of `height` rows of RowStride(width, bitsPerPixel) bytes, or nullopt when that does
// not fit in 64 bits: 24 bpp rows of 2^32 - 1 pixels, 2^32 - 1 of them, do not. Every size of a
// picture's rows is worked out here, before it is compared with a limit.
constexpr std::optional<std::uint64_t> PixelBytes(std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel) {
  std::uint64_t bits = 0;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(width, std::uint64_t{bitsPerPixel}, &bits) || __builtin_add_overflow(bits, 31u, &bits) ||
      __builtin_mul_overflow(bits / 32 * 4, height, &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

// A 1 or 4 bpp row is written as bytes; it is not bounded.
using pByteArray = std::uint8_t*;

// Bit-field masks of a 16 or 32 bpp picture (compression 3), kept for display.
struct TColorMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
};

// A picture: width, height, pixel format, palette and rows of packed pixels, top row first, each
// row Stride() bytes with zero padding. A value type: copies are independent (pixels are shared
// until one side writes).
class TBitmap {
 public:
  TBitmap();  // 0 x 0, pfDevice, no palette

  int Width() const;
  int Height() const;
  // A new size: every pixel becomes white (the nearest-colour index of white for indexed
  // formats), padding 0. Throws EImageError(TooLarge) past the size limit and on negative values.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const;
  // Same format: no-op. Otherwise the default palette of the new format (none for pf24bit), and
  // every pixel white: the program sets the format of new bitmaps only, before their size.
  void SetPixelFormat(TPixelFormat format);

  // Row y, row 0 the top one; throws EImageError(ScanLineRange) unless 0 <= y < Height().
  // The non-const form makes the pixels this bitmap's own before handing them out.
  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;

  // Bytes per row: ((Width * bits per pixel + 31) div 32) * 4.
  std::size_t Stride() const;
  // Bits per pixel of the rows as held (1, 4, 8, 16, 24 or 32).
  int BitsPerPixel() const;

  // The palette handle, nullptr when the bitmap has none.
  HPALETTE Palette() const;
  // Replaces the colour table (readers and tests); an empty table means "no palette".
  void SetPaletteEntries(TPaletteEntries entries);

  const TColorMasks& Masks() const;

  void Assign(const TBitmap& source) { *this = source; }

  // Used by the BMP reader to build a picture whose rows it fills itself (rows start as zero bytes).
  // Throws EImageError(TooLarge) past kMaxPixelBytes.
  // bitsPerPixel is the layout of the rows; format is what PixelFormat() then reports.
  static TBitmap MakeForDecoding(int width, int height, int bitsPerPixel, TPixelFormat format,
                                 TPaletteEntries palette, TColorMasks masks);

  struct Data;

 private:
  void Detach();
  std::shared_ptr<Data> data_;
};

}  // namespace tarnwick
