// Builds BMP files byte by byte for tests, valid or not:
//
//   BmpBuilder().bitsPerPixel(4).clrUsed(8).colours(eight).height(-3).pixels(rows).bytes()
//
// Every header field can be set to any value; what is not set gets a plain default (a 1 x 1
// 24-bit picture with a 40-byte header). Nothing is checked or derived except bfSize and
// bfOffBits, which follow the bytes written unless set. BmpFile writes a plain picture given pixel
// by pixel; RleStream writes run-length data code by code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "picture/bitmap.h"
#include "tests/support/pictures.h"

namespace tarnwick::testing {

inline void PutLe16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutLe32(Bytes& out, std::uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// Rows laid end to end, each zero-padded to `stride` bytes: a pixel array as stored.
inline Bytes PackRows(std::initializer_list<Bytes> rows, std::size_t stride) {
  Bytes out;
  for (const Bytes& row : rows) {
    Bytes padded = row;
    padded.resize(stride, 0);
    out.insert(out.end(), padded.begin(), padded.end());
  }
  return out;
}

class BmpBuilder {
 public:
  // File header.
  BmpBuilder& magic(std::string twoChars) { magic_ = std::move(twoChars); return *this; }
  BmpBuilder& fileSize(std::uint32_t v) { bfSize_ = v; return *this; }
  BmpBuilder& offBits(std::uint32_t v) { bfOffBits_ = v; return *this; }

  // Information header. 12 writes a core header (16-bit width, height, planes and bit count, then
  // 3-byte colour entries); 40 the classic one; any other size the 40-byte fields, then the masks
  // from byte 40 on when the header has room for them, cut or zero-filled to the size. A size
  // beyond 4096 is written as a 4096-byte header: the file then ends inside it.
  BmpBuilder& headerSize(std::uint32_t v) { biSize_ = v; return *this; }
  BmpBuilder& core() { return headerSize(12); }
  BmpBuilder& v4() { return headerSize(108); }
  BmpBuilder& v5() { return headerSize(124); }
  BmpBuilder& width(std::int32_t v) { width_ = v; return *this; }
  BmpBuilder& height(std::int32_t v) { height_ = v; return *this; }
  BmpBuilder& planes(std::uint16_t v) { planes_ = v; return *this; }
  BmpBuilder& bitsPerPixel(std::uint16_t v) { bitCount_ = v; return *this; }
  BmpBuilder& compression(std::uint32_t v) { compression_ = v; return *this; }
  BmpBuilder& sizeImage(std::uint32_t v) { sizeImage_ = v; return *this; }
  BmpBuilder& clrUsed(std::uint32_t v) { clrUsed_ = v; return *this; }
  BmpBuilder& clrImportant(std::uint32_t v) { clrImportant_ = v; return *this; }

  // Red, green and blue masks: written after a 40-byte header (only when set), inside a header
  // of 52 bytes or more (zero when not set).
  BmpBuilder& masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    masks_ = {red, green, blue};
    return *this;
  }

  // The colour table, in file order: blue, green, red and (not after a core header) flags.
  BmpBuilder& colours(std::vector<tagPALETTEENTRY> entries) { colours_ = std::move(entries); return *this; }
  // `n` bytes of `fill` between the colour table and the pixel array.
  BmpBuilder& gap(std::size_t n, std::uint8_t fill = 0xEE) { gap_.assign(n, fill); return *this; }
  // The pixel array (or run-length data) as stored.
  BmpBuilder& pixels(Bytes data) { pixels_ = std::move(data); return *this; }
  // Keeps only the first n bytes of the file.
  BmpBuilder& truncateTo(std::size_t n) { truncate_ = n; return *this; }

  // Offset of the pixel array in the file as built.
  std::size_t pixelOffset() const { return headersAndTable().size(); }

  Bytes bytes() const {
    Bytes out = headersAndTable();
    const std::size_t offBits = out.size();
    out.insert(out.end(), pixels_.begin(), pixels_.end());
    Bytes fileHeader;
    fileHeader.insert(fileHeader.end(), magic_.begin(), magic_.end());
    fileHeader.resize(2, 0);
    PutLe32(fileHeader, bfSize_.value_or(static_cast<std::uint32_t>(out.size() + 14)));  // bfSize
    PutLe16(fileHeader, 0);                                                               // bfReserved1
    PutLe16(fileHeader, 0);                                                               // bfReserved2
    PutLe32(fileHeader, bfOffBits_.value_or(static_cast<std::uint32_t>(offBits + 14)));  // bfOffBits
    out.insert(out.begin(), fileHeader.begin(), fileHeader.end());
    if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
    return out;
  }

 private:
  // Everything after the file header and before the pixel array.
  Bytes headersAndTable() const {
    Bytes out;
    const bool isCore = biSize_ == 12;
    PutLe32(out, biSize_);
    if (isCore) {
      PutLe16(out, static_cast<std::uint32_t>(width_));   // bcWidth
      PutLe16(out, static_cast<std::uint32_t>(height_));  // bcHeight
      PutLe16(out, planes_);                               // bcPlanes
      PutLe16(out, bitCount_);                             // bcBitCount
    } else {
      Bytes fields;
      PutLe32(fields, static_cast<std::uint32_t>(width_));   // biWidth
      PutLe32(fields, static_cast<std::uint32_t>(height_));  // biHeight
      PutLe16(fields, planes_);                               // biPlanes
      PutLe16(fields, bitCount_);                             // biBitCount
      PutLe32(fields, compression_);                          // biCompression
      PutLe32(fields, sizeImage_);                            // biSizeImage
      PutLe32(fields, 0);                                     // biXPelsPerMeter
      PutLe32(fields, 0);                                     // biYPelsPerMeter
      PutLe32(fields, clrUsed_);                              // biClrUsed
      PutLe32(fields, clrImportant_);                         // biClrImportant
      if (biSize_ >= 52) {
        const Masks m = masks_.value_or(Masks{});
        PutLe32(fields, m.red);
        PutLe32(fields, m.green);
        PutLe32(fields, m.blue);
      }
      fields.resize(biSize_ < 4 ? 0 : std::min<std::size_t>(biSize_, 4096) - 4, 0);
      out.insert(out.end(), fields.begin(), fields.end());
      if (biSize_ == 40 && masks_) {
        PutLe32(out, masks_->red);
        PutLe32(out, masks_->green);
        PutLe32(out, masks_->blue);
      }
    }
    for (const tagPALETTEENTRY& e : colours_) {
      out.insert(out.end(), {e.peBlue, e.peGreen, e.peRed});
      if (!isCore) out.push_back(e.peFlags);
    }
    out.insert(out.end(), gap_.begin(), gap_.end());
    return out;
  }

  struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0;
  };

  std::string magic_ = "BM";
  std::optional<std::uint32_t> bfSize_;
  std::optional<std::uint32_t> bfOffBits_;
  std::uint32_t biSize_ = 40;
  std::int32_t width_ = 1;
  std::int32_t height_ = 1;
  std::uint16_t planes_ = 1;
  std::uint16_t bitCount_ = 24;
  std::uint32_t compression_ = 0;
  std::uint32_t sizeImage_ = 0;
  std::uint32_t clrUsed_ = 0;
  std::uint32_t clrImportant_ = 0;
  std::optional<Masks> masks_;
  std::vector<tagPALETTEENTRY> colours_;
  Bytes gap_;
  Bytes pixels_;
  std::optional<std::size_t> truncate_;
};

// A picture of width x height at 1, 4, 8 or 24 bits per pixel, written bottom row first with a
// 40-byte header. pixel(x, y) gives an index for 1, 4 and 8 bpp and 0xRRGGBB for 24 bpp; palette
// entries are 0xRRGGBB.
inline Bytes BmpFile(int width, int height, int bitsPerPixel, const std::vector<std::uint32_t>& palette,
                     const std::function<std::uint32_t(int x, int y)>& pixel) {
  const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
  Bytes rows;
  for (int y = height - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < width; ++x) PutRowPixel(row.data(), x, bitsPerPixel, pixel(x, y));
    rows.insert(rows.end(), row.begin(), row.end());
  }
  std::vector<tagPALETTEENTRY> colours;
  for (std::uint32_t c : palette) {
    colours.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 0});
  }
  return BmpBuilder()
      .width(width)
      .height(height)
      .bitsPerPixel(static_cast<std::uint16_t>(bitsPerPixel))
      .clrUsed(static_cast<std::uint32_t>(palette.size()))
      .colours(std::move(colours))
      .pixels(std::move(rows))
      .bytes();
}

// Run-length pixel data (compression 1 or 2), code by code.
class RleStream {
 public:
  // Encoded run: `count` pixels of `value` (RLE4: of its two nibbles in turn, high first).
  RleStream& run(std::uint8_t count, std::uint8_t value) { return raw({count, value}); }
  // Absolute run of `count` pixels stored in `data` (RLE4: two per byte), padded to a 16-bit word.
  RleStream& absolute(std::uint8_t count, Bytes data) {
    raw({0, count});
    const bool odd = data.size() % 2 != 0;
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    if (odd) bytes_.push_back(0);
    return *this;
  }
  RleStream& endOfLine() { return raw({0, 0}); }
  RleStream& endOfPicture() { return raw({0, 1}); }
  RleStream& delta(std::uint8_t right, std::uint8_t up) { return raw({0, 2, right, up}); }
  RleStream& raw(std::initializer_list<std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data);
    return *this;
  }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace tarnwick::testing
