// The BMP wire format, internal to the codecs: the reader's stages (the checked layout of a
// file's headers, the row placement and padding rules, run-length decoding), which serve files
// and bytes in memory alike, and the writer's headers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/bmp_io.h"
#include "codecs/byte_reader.h"
#include "picture/bitmap.h"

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
  std::uint64_t pixelArrayLength = 0;  // the most of it the picture can use: never read past this

  bool runLength() const { return compression == BI_RLE8 || compression == BI_RLE4; }
  // The bytes of an uncompressed row that hold pixels, and where the pixel array's last pixel ends:
  // a file may lack the padding after it and still hold every pixel.
  std::uint64_t UsedRowBytes() const { return (rowBits + 7) / 8; }
  std::uint64_t LastPixelEnd() const { return stride * (static_cast<std::uint64_t>(height) - 1) + UsedRowBytes(); }
  // The bitmap row that stored row i (in file order) becomes.
  int RowOfStored(std::uint64_t i) const {
    return static_cast<int>(topDown ? i : static_cast<std::uint64_t>(height) - 1 - i);
  }
};

// The most bytes run-length data for a picture of width x height takes when it is coded at its
// clumsiest: every pixel a run of its own (2 bytes) or skipped by a delta (4 bytes), every row
// closed by an end of line or a delta (4 bytes), and an end of picture (2 bytes). Every picture of
// that size fits in it; longer data holds codes no encoder needs (idle or overdrawing), so the
// reader reads no further, whatever biSizeImage or the file's size claim, and draws nothing past it.
// width x height must have passed the size check (no overflow then).
inline std::uint64_t RunLengthBound(std::uint64_t width, std::uint64_t height) {
  return (4 * width + 4) * height + 2;
}

// Stage 1: reads the file header, the information header, the masks and the kept part of the
// colour table from the start of a non-empty file (skipping, never reading, the rest of the table)
// and leaves `file` at the pixel array. Nothing large is allocated.
// Throws EImageError: StreamRead, InvalidBitmap, TooLarge.
BmpLayout ReadLayout(ByteReader& file, std::uint64_t maxPixelBytes = kMaxPixelBytes);

// Stage 2: the picture `layout` describes, its rows all zero. Throws EImageError(TooLarge).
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

// Stage 3, uncompressed: reads the rows from `pixels` (the pixel array) straight into `picture`,
// whose rows are zero; rows the data does not reach stay zero. Returns the bytes of the array read.
// Throws EImageError(StreamRead) only when the file cannot be read.
std::uint64_t ReadRows(const BmpLayout& layout, ByteReader& pixels, TBitmap& picture);

// Stage 3, run-length (RLE8 or RLE4): decodes the data left in `pixels` into `picture`, whose rows
// are zero. Pixels are clipped to the picture; bad data stops or is dropped, never an error (only
// a file that cannot be read throws EImageError(StreamRead)).
void DecodeRunLength(const BmpLayout& layout, ByteReader& pixels, TBitmap& picture);

// Run-length data is read through a buffer of this many bytes, however long it is.
inline constexpr std::size_t kRunLengthChunk = 64 * 1024;

// Everything the writer puts before the pixel array: file header, 40-byte information header,
// masks (bit-field formats only) and colour table.
std::vector<std::uint8_t> EncodeHeaders(const TBitmap& bitmap);

}  // namespace tarnwick::bmp
