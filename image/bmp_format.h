// The BMP wire format, shared by the in-memory codec (bmp_io.cpp) and the file functions
// (bmp_file.cpp): the checked layout of a file's headers, the row placement and padding rules,
// run-length decoding and the writer's headers. Internal to the image layer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/bitmap.h"
#include "image/byte_reader.h"

namespace tarnwick::bmp {

// biCompression values.
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

inline constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER
inline constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
inline constexpr std::uint32_t kFileHeaderSize = 14;  // BITMAPFILEHEADER

// What a file's headers say, checked: enough to allocate the picture and place its pixels.
struct BmpLayout {
  int width = 0;
  int height = 0;        // number of rows: |biHeight|
  bool topDown = false;  // biHeight < 0: the top row is stored first
  int bitCount = 0;      // of the file's rows and of the rows held
  std::uint32_t compression = BI_RGB;
  TPixelFormat format = pfDevice;
  TPaletteEntries palette;
  TColorMasks masks;
  std::uint64_t stride = 0;            // bytes per row, in the file (uncompressed) and held
  std::uint64_t rowBits = 0;           // width * bitCount: the bits of a row before its padding
  std::uint64_t pixelOffset = 0;       // where the pixel array starts: right after the colour table
  std::uint64_t pixelArrayLength = 0;  // its expected length

  bool runLength() const { return compression == BI_RLE8 || compression == BI_RLE4; }
  // The bitmap row that stored row i (in file order) becomes.
  int RowOfStored(std::uint64_t i) const {
    return static_cast<int>(topDown ? i : static_cast<std::uint64_t>(height) - 1 - i);
  }
};

// Reads the file header, the information header, the masks and the colour table from the start
// of a non-empty file and leaves `file` at the pixel array. Nothing large is allocated.
// Throws EImageError: StreamRead, InvalidBitmap, TooLarge.
BmpLayout ReadLayout(ByteReader& file, std::uint64_t maxPixelBytes = kMaxPixelBytes);

// The picture `layout` describes, its rows all zero. Throws EImageError(TooLarge).
TBitmap NewPicture(const BmpLayout& layout);

// The number of bytes of stored row i that lie inside the first `available` bytes of an
// uncompressed pixel array.
inline std::size_t StoredRowBytes(const BmpLayout& layout, std::uint64_t available, std::uint64_t i) {
  const std::uint64_t start = i * layout.stride;
  if (available <= start) return 0;
  return static_cast<std::size_t>(std::min(layout.stride, available - start));
}

// Zeroes the padding bits among the first `filled` bytes of a row whose pixels take `rowBits`
// bits: files may hold anything there, the model holds 0.
void ClearPadding(std::uint64_t rowBits, std::uint8_t* row, std::size_t filled);

// Decodes a run-length pixel array (RLE8 or RLE4) into `picture`, whose rows are zero.
// Pixels are clipped to the picture; never throws on bad data, it stops or drops instead.
void DecodeRunLength(const BmpLayout& layout, std::span<const std::uint8_t> data, TBitmap& picture);

// Everything the writer puts before the pixel array: file header, 40-byte information header,
// masks (bit-field formats only) and colour table.
std::vector<std::uint8_t> EncodeHeaders(const TBitmap& bitmap);

}  // namespace tarnwick::bmp
