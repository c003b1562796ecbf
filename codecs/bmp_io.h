// The BMP file format: reading (with run-length decoding) from bytes, and writing to a sink.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/byte_sink.h"
#include "codecs/byte_source.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"

namespace tarnwick {

// How much of its uncompressed pixel array a BMP file holds. A file may end inside the array: the
// reader then gives the missing bytes as 0, as the window shows such a picture; a caller that must
// not hand on made-up pixels refuses it when MissesPixels(). Only the padding of the last stored
// row missing is no loss. Run-length data is not measured: all three stay 0.
struct PixelDataExtent {
  std::uint64_t present = 0;       // the bytes of the array read from the file, at most `size`
  std::uint64_t size = 0;          // the bytes the picture needs: stride x height
  std::uint64_t lastPixelEnd = 0;  // the end of its last pixel: stride x (height - 1) + the row's used bytes

  bool MissesPixels() const { return present < lastPixelEnd; }
};

// Decodes the bytes of a whole BMP file. An empty span gives an empty pfDevice bitmap.
// Throws EImageError:
// - StreamRead: fewer than 14 bytes, or the file ends inside a header, the masks or the colour
//   table (a short pixel array is not an error: the missing bytes are 0);
// - InvalidBitmap: no "BM"; planes other than 1; a header size below 40 other than 12; a bit count
//   other than 1, 4, 8, 16, 24, 32; a compression other than 0 to 3, or one that does not fit the
//   bit count (RLE8 needs 8, RLE4 needs 4, bit fields 16 or 32 with masks after a 40-byte header
//   or inside one of 52 bytes or more); a width of 0 or less; a height of 0 or -2^31;
// - TooLarge: rows of more than kMaxPixelBytes (or the caller's smaller maxPixelBytes), refused
//   before anything is allocated.
// Indexed pictures keep at most 2^bits palette entries, others at most 256, whatever biClrUsed.
// Run-length pictures are held as 8 or 4 bpp index rows with format pfDevice.
// Only the part of the pixel array the picture can use is decoded: stride x height bytes of
// uncompressed rows; for run-length data at most bmp::RunLengthBound(width, height) bytes (also
// cut by biSizeImage when that is not 0).
// When `extent` is not null, it receives how much of the pixel array the file holds (see
// PixelDataExtent), once the picture is decoded.
TBitmap DecodeBmp(std::span<const std::uint8_t> file, std::uint64_t maxPixelBytes = kMaxPixelBytes,
                  PixelDataExtent* extent = nullptr);

// The same decoding over any source (a file on disk: see files/picture_input.h), read by
// position: only the headers, the kept colour table and the pixel data the picture can use are
// read, never the rest; run-length data through a buffer of bmp::kRunLengthChunk bytes. Throws
// what DecodeBmp throws, and EImageError(StreamRead) when the source cannot be read.
TBitmap DecodeBmp(ByteSource& file, std::uint64_t maxPixelBytes = kMaxPixelBytes, PixelDataExtent* extent = nullptr);

// Writes the BMP file of `bitmap` to `out`, announcing its size first: a 40-byte header, the
// palette as colour table, the rows bottom first with padding 0, at the bitmap's BitsPerPixel();
// pf16bit and pfCustom pictures are written with their masks (compression 3). The rows go out
// straight from the bitmap, in pieces, without a copy of the whole file. The caller commits `out`.
// Throws what `out` throws (a file: EImageError, "Cannot write file "<name>". <reason>").
void WriteBmp(ByteSink& out, const TBitmap& bitmap);

// The bytes WriteBmp writes, as a value.
std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap);

}  // namespace tarnwick
