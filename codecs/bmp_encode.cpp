// The BMP writer: the headers and rows of a picture as the bytes of a file, to any sink.
#include "codecs/bmp_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codecs/bmp_format.h"
#include "codecs/byte_sink.h"

namespace tarnwick {

namespace bmp {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Formats whose rows only make sense with their masks are written with them (compression 3);
// the program itself writes only 1, 4 and 24 bpp, without.
bool WritesMasks(TPixelFormat format) { return format == pf16bit || format == pfCustom; }

}  // namespace

std::vector<std::uint8_t> EncodeHeaders(const TBitmap& bitmap) {
  const TPaletteEntries* palette = bitmap.Palette();
  const auto n = static_cast<std::uint32_t>(palette ? palette->size() : 0);
  const bool masks = WritesMasks(bitmap.PixelFormat());
  const std::uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + (masks ? 12 : 0) + 4 * n;
  // At most kMaxPixelBytes: fits the 32-bit fields.
  const auto imageSize = static_cast<std::uint32_t>(bitmap.Stride() * static_cast<std::size_t>(bitmap.Height()));

  std::vector<std::uint8_t> out;
  out.reserve(offBits);
  Put16(out, 0x4D42);              // bfType "BM"
  Put32(out, offBits + imageSize);  // bfSize
  Put16(out, 0);                    // bfReserved1
  Put16(out, 0);                    // bfReserved2
  Put32(out, offBits);              // bfOffBits
  Put32(out, kInfoHeaderSize);      // biSize
  Put32(out, static_cast<std::uint32_t>(bitmap.Width()));   // biWidth
  Put32(out, static_cast<std::uint32_t>(bitmap.Height()));  // biHeight: bottom row first
  Put16(out, 1);                                             // biPlanes
  Put16(out, static_cast<std::uint32_t>(bitmap.BitsPerPixel()));  // biBitCount
  Put32(out, masks ? BI_BITFIELDS : BI_RGB);                 // biCompression
  Put32(out, imageSize);                                     // biSizeImage
  Put32(out, 0);                                             // biXPelsPerMeter
  Put32(out, 0);                                             // biYPelsPerMeter
  Put32(out, n);                                             // biClrUsed
  Put32(out, 0);                                             // biClrImportant
  if (masks) {
    Put32(out, bitmap.Masks().red);
    Put32(out, bitmap.Masks().green);
    Put32(out, bitmap.Masks().blue);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const tagPALETTEENTRY& e = (*palette)[i];
    out.insert(out.end(), {e.peBlue, e.peGreen, e.peRed, e.peFlags});
  }
  return out;
}

}  // namespace bmp

void WriteBmp(ByteSink& out, const TBitmap& bitmap) {
  std::vector<std::uint8_t> headers = bmp::EncodeHeaders(bitmap);
  const std::size_t stride = bitmap.Stride();
  out.Reserve(headers.size() + std::uint64_t{stride} * static_cast<std::uint64_t>(std::max(bitmap.Height(), 0)));
  // A row is its whole pixel bytes, straight from the bitmap, then at most 4 bytes (a partial
  // pixel byte and the padding) from a copy whose padding bits are cleared, whatever the row holds.
  const std::uint64_t rowBits = static_cast<std::uint64_t>(bitmap.Width()) * bitmap.BitsPerPixel();
  const auto whole = static_cast<std::size_t>(rowBits / 8);
  const std::size_t tail = stride - whole;
  std::vector<BytePiece> pieces;
  pieces.reserve(kMaxSinkPieces);
  std::vector<std::array<std::uint8_t, 4>> tails(kMaxSinkPieces);
  std::size_t tailsUsed = 0;
  pieces.emplace_back(headers);
  const int rows = stride == 0 ? 0 : bitmap.Height();
  for (int y = rows - 1; y >= 0; --y) {
    if (pieces.size() + 2 > kMaxSinkPieces) {
      out.Write(pieces);
      pieces.clear();
      tailsUsed = 0;
    }
    const std::uint8_t* row = bitmap.ScanLine(y);
    if (whole > 0) pieces.emplace_back(row, whole);
    if (tail > 0) {
      std::uint8_t* copy = tails[tailsUsed++].data();
      std::memcpy(copy, row + whole, tail);
      bmp::ClearPadding(rowBits % 8, copy, tail);
      pieces.emplace_back(copy, tail);
    }
  }
  out.Write(pieces);
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap) {
  const std::string bytes = WrittenToString([&bitmap](ByteSink& out) { WriteBmp(out, bitmap); });
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace tarnwick
