// The BMP reader, in stages (headers -> layout -> allocate -> pixels), over a file's bytes in memory
// or on disk alike: the source is read by position, and only where the layout says to read.
#include "codecs/bmp_io.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "codecs/bmp_format.h"
#include "codecs/byte_reader.h"
#include "codecs/picture_decode.h"
#include "codecs/picture_probe.h"
#include "picture/image_error.h"

namespace tarnwick {

namespace bmp {

namespace {

// The information header's fields as read; a core header fills the first four.
struct BmpInfoHeader {
  std::uint32_t biSize = 0;
  std::int64_t biWidth = 0;  // 64 bits: the core header's 16-bit fields are unsigned
  std::int64_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biSizeImage = 0;
  std::uint32_t biClrUsed = 0;
  TColorMasks masks;  // inside headers of 52 bytes and more
};

// Reads the information header as a few whole structures: over a file each is one read, and the
// bytes skipped after them are never read.
BmpInfoHeader ReadInfoHeader(ByteReader& file) {
  BmpInfoHeader h;
  h.biSize = file.u32le();
  if (h.biSize == kCoreHeaderSize) {
    ByteReader in(file.take(8));
    h.biWidth = in.u16le();     // bcWidth
    h.biHeight = in.u16le();    // bcHeight
    h.biPlanes = in.u16le();    // bcPlanes
    h.biBitCount = in.u16le();  // bcBitCount
    return h;
  }
  // Sizes 13 to 39 are no header this reader knows (the 16- to 36-byte variants are refused).
  if (h.biSize < kInfoHeaderSize) throw EImageError::InvalidBitmap();
  // The 52-, 56-, 108- and 124-byte headers continue with the masks.
  const bool withMasks = h.biSize - kInfoHeaderSize >= 12;
  const std::uint64_t fields = kInfoHeaderSize - 4 + (withMasks ? 12 : 0);
  ByteReader in(file.take(fields));
  h.biWidth = in.i32le();
  h.biHeight = in.i32le();
  h.biPlanes = in.u16le();
  h.biBitCount = in.u16le();
  h.biCompression = in.u32le();
  h.biSizeImage = in.u32le();
  in.skip(8);  // biXPelsPerMeter, biYPelsPerMeter
  h.biClrUsed = in.u32le();
  in.skip(4);  // biClrImportant
  if (withMasks) {
    h.masks.red = in.u32le();
    h.masks.green = in.u32le();
    h.masks.blue = in.u32le();
  }
  file.skip(h.biSize - 4 - fields);
  return h;
}

bool IsKnownBitCount(std::uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The bit count each compression needs; anything else makes no bitmap.
bool CompressionFits(const BmpInfoHeader& h) {
  switch (h.biCompression) {
    case BI_RGB: return true;
    case BI_RLE8: return h.biBitCount == 8;
    case BI_RLE4: return h.biBitCount == 4;
    // Masks follow a 40-byte header or sit inside a 52-byte or longer one; between, there are none.
    case BI_BITFIELDS:
      return (h.biBitCount == 16 || h.biBitCount == 32) && (h.biSize == kInfoHeaderSize || h.biSize >= 52);
    default: return false;
  }
}

TPixelFormat FormatOf(std::uint16_t bits, std::uint32_t compression, const TColorMasks& masks) {
  if (compression == BI_RLE8 || compression == BI_RLE4) return pfDevice;
  switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      if (compression == BI_RGB) return pf15bit;
      return masks.green == 0x07E0 ? pf16bit : pfCustom;
    case 24: return pf24bit;
    default: return compression == BI_RGB ? pf32bit : pfCustom;
  }
}

}  // namespace

BmpLayout ReadLayout(ByteReader& in, std::uint64_t maxPixelBytes) {
  // File header: only bfType is used. bfSize, the reserved words and bfOffBits are not: the pixel
  // array is taken from right after the colour table, so a file with a wrong bfOffBits still
  // loads as its headers describe it.
  const auto fileHeader = in.take(kFileHeaderSize);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') throw EImageError::InvalidBitmap();

  BmpInfoHeader h = ReadInfoHeader(in);
  if (h.biPlanes != 1) throw EImageError::InvalidBitmap();
  if (!IsKnownBitCount(h.biBitCount) || !CompressionFits(h)) throw EImageError::InvalidBitmap();
  // A bitmap's height is a non-negative 32-bit number: -2^31 rows cannot be held (and cannot be
  // negated). An empty picture only comes from an empty file.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<std::int32_t>::min()) {
    throw EImageError::InvalidBitmap();
  }

  BmpLayout l;
  l.width = static_cast<int>(h.biWidth);
  l.height = static_cast<int>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  l.topDown = h.biHeight < 0;
  l.bitCount = h.biBitCount;
  l.compression = h.biCompression;
  // Width < 2^31 and bit count <= 32: the bits of a row fit 64 bits; the rows are checked.
  l.rowBits = static_cast<std::uint64_t>(l.width) * l.bitCount;
  l.stride = RowStride(static_cast<std::uint64_t>(l.width), l.bitCount);
  const std::optional<std::uint64_t> rows =
      PixelBytes(static_cast<std::uint64_t>(l.width), static_cast<std::uint64_t>(l.height), l.bitCount);
  if (!rows || *rows > std::min(maxPixelBytes, kMaxPixelBytes)) throw EImageError::TooLarge();
  const std::uint64_t pixelBytes = *rows;

  if (h.biSize == kInfoHeaderSize && h.biCompression == BI_BITFIELDS) {
    ByteReader masks(in.take(12));
    h.masks.red = masks.u32le();
    h.masks.green = masks.u32le();
    h.masks.blue = masks.u32le();
  }
  l.format = FormatOf(h.biBitCount, h.biCompression, h.masks);
  if (h.biCompression == BI_BITFIELDS) {
    l.masks = h.masks;
  } else if (h.biBitCount == 16) {
    l.masks = {0x7C00, 0x03E0, 0x001F};
  } else if (h.biBitCount == 32) {
    l.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
  }

  // Colour table. Its size is checked against the file before anything is read or allocated,
  // so a count of billions fails at once. An indexed picture keeps as many entries as its
  // indices can reach (2, 16, 256); any other keeps at most the 256 a palette record holds.
  // The kept entries are read in one piece; the others are skipped, never read.
  std::uint64_t entries = h.biClrUsed;
  if (entries == 0 && h.biBitCount <= 8) entries = std::uint64_t{1} << h.biBitCount;
  const std::uint64_t entrySize = h.biSize == kCoreHeaderSize ? 3 : 4;
  if (entries * entrySize > in.remaining()) throw EImageError::StreamRead();
  const std::uint64_t kept = std::min<std::uint64_t>(entries, h.biBitCount <= 8 ? std::uint64_t{1} << h.biBitCount : 256);
  const auto table = in.take(kept * entrySize);
  l.palette.reserve(static_cast<std::size_t>(kept));
  for (std::size_t e = 0; e < table.size(); e += entrySize) {
    l.palette.push_back({table[e + 2], table[e + 1], table[e], static_cast<std::uint8_t>(entrySize == 4 ? table[e + 3] : 0)});
  }
  in.skip((entries - kept) * entrySize);

  l.pixelOffset = in.position();
  // The pixel array's expected length is stride x height, or biSizeImage when the data is
  // compressed and says so. Only the part the picture can use is read: the rows, or for run-length
  // data the bound its width and height allow (stride x height, for biSizeImage 0, is below it).
  const std::uint64_t expected = (h.biCompression == BI_RGB || h.biSizeImage == 0) ? pixelBytes : h.biSizeImage;
  const std::uint64_t usable =
      l.runLength() ? RunLengthBound(static_cast<std::uint64_t>(l.width), static_cast<std::uint64_t>(l.height)) : pixelBytes;
  l.pixelArrayLength = std::min(expected, usable);
  return l;
}

TBitmap NewPicture(const BmpLayout& l) {
  return TBitmap::MakeForDecoding(l.width, l.height, l.bitCount, l.format, l.palette, l.masks);
}

void ClearPadding(std::uint64_t rowBits, std::uint8_t* row, std::size_t filled) {
  std::uint64_t first = rowBits / 8;
  if (const unsigned partial = rowBits % 8; partial != 0) {
    if (first < filled) row[first] &= static_cast<std::uint8_t>(0xFF << (8 - partial));
    ++first;
  }
  if (first < filled) std::memset(row + first, 0, filled - static_cast<std::size_t>(first));
}

std::uint64_t ReadRows(const BmpLayout& l, ByteReader& pixels, TBitmap& picture) {
  // Up to this many rows a read; rows that follow each other in memory (top row first) join into
  // one buffer, so a file is read in a few large reads straight into the rows.
  constexpr std::uint64_t kRowsPerRead = 1024;
  const std::uint64_t available = pixels.remaining();
  const auto rows = static_cast<std::uint64_t>(l.height);
  const bool padded = l.rowBits != l.stride * 8;
  std::vector<std::span<std::uint8_t>> buffers;
  buffers.reserve(static_cast<std::size_t>(std::min(rows, kRowsPerRead)));
  std::uint64_t read = 0;
  for (std::uint64_t first = 0; first < rows;) {
    buffers.clear();
    std::uint64_t asked = 0;
    std::uint64_t next = first;
    for (; next < rows && next - first < kRowsPerRead; ++next) {
      const std::size_t n = StoredRowBytes(l, available, next);
      if (n == 0) break;
      std::uint8_t* row = picture.ScanLine(l.RowOfStored(next));
      if (!buffers.empty() && buffers.back().data() + buffers.back().size() == row) {
        buffers.back() = std::span(buffers.back().data(), buffers.back().size() + n);
      } else {
        buffers.emplace_back(row, n);
      }
      asked += n;
    }
    if (buffers.empty()) return read;
    // The one short read allowed: a pixel array cut short by the end of the file; the rows it
    // does not reach stay zero.
    const std::uint64_t got = pixels.takeUpTo(buffers);
    read += got;
    if (padded) {
      for (std::uint64_t i = first; i < next; ++i) {
        const std::size_t n = StoredRowBytes(l, got, i - first);
        if (n == 0) break;
        ClearPadding(l.rowBits, picture.ScanLine(l.RowOfStored(i)), n);
      }
    }
    if (got < asked) return read;
    first = next;
  }
  return read;
}

void DecodeRunLength(const BmpLayout& l, ByteReader& in, TBitmap& picture) {
  const bool rle4 = l.compression == BI_RLE4;
  const auto width = static_cast<std::uint64_t>(l.width);
  const auto rows = static_cast<std::uint64_t>(l.height);
  // x and y count pixels and stored rows from the start of the data; both may run past the
  // picture (then nothing is drawn), and cannot overflow: each step adds at most 255.
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint8_t* row = picture.ScanLine(l.RowOfStored(0));
  auto put = [&](std::uint64_t px, unsigned index) {
    if (px >= width) return;
    if (!rle4) {
      row[px] = static_cast<std::uint8_t>(index);
    } else if (px & 1) {
      row[px / 2] = static_cast<std::uint8_t>((row[px / 2] & 0xF0) | index);
    } else {
      row[px / 2] = static_cast<std::uint8_t>((row[px / 2] & 0x0F) | (index << 4));
    }
  };
  auto nextRows = [&](std::uint64_t n) {
    y += n;
    if (y < rows) row = picture.ScanLine(l.RowOfStored(y));
  };

  // The data is decoded a piece at a time, in place. No code is cut between two pieces: the next
  // piece starts at the first code the last one may not hold whole.
  constexpr std::uint64_t kLongestCode = 2 + 255 + 1;  // an absolute run of 255 RLE8 pixels, padded
  static_assert(kRunLengthChunk >= kLongestCode);
  // (The piece is read through a plain index: the loop stores pixels through byte pointers, which
  // would make the compiler reload a reader's fields after every store.)
  for (bool more = true; more && y < rows;) {
    const std::span<const std::uint8_t> piece = in.peekUpTo(kRunLengthChunk);
    const bool last = piece.size() == in.remaining();
    more = !last;
    const std::size_t stop = last ? piece.size() : piece.size() - kLongestCode + 1;  // no code starts here
    std::size_t at = 0;
    while (at + 2 <= piece.size() && at < stop && y < rows) {
      const unsigned count = piece[at];
      const unsigned code = piece[at + 1];
      at += 2;
      if (count > 0) {
        // Encoded run: `count` pixels of one index, or of two alternating ones (RLE4, high first).
        const std::uint64_t end = std::min(x + count, width);
        for (std::uint64_t px = x; px < end; ++px) {
          put(px, !rle4 ? code : ((px - x) & 1) ? code & 0x0F : code >> 4);
        }
        x += count;
      } else if (code == 0) {  // end of line
        x = 0;
        nextRows(1);
      } else if (code == 1) {  // end of picture
        more = false;
        break;
      } else if (code == 2) {  // delta: right and up (towards later stored rows)
        if (piece.size() - at < 2) break;  // only where the data ends
        x += piece[at];
        nextRows(piece[at + 1]);
        at += 2;
      } else {
        // Absolute run of `code` pixels, as many as the data still holds, padded to a 16-bit word.
        const std::uint64_t bytes = rle4 ? (code + 1) / 2 : code;
        const auto pixels = piece.subspan(at, static_cast<std::size_t>(std::min<std::uint64_t>(bytes, piece.size() - at)));
        const std::uint64_t present = rle4 ? std::min<std::uint64_t>(code, pixels.size() * 2) : pixels.size();
        for (std::uint64_t i = 0; i < std::min(present, width - std::min(x, width)); ++i) {
          put(x + i, !rle4 ? pixels[i] : (i & 1) ? pixels[i / 2] & 0x0F : pixels[i / 2] >> 4);
        }
        x += code;
        at += pixels.size() + ((bytes & 1) && at + pixels.size() < piece.size() ? 1 : 0);
      }
    }
    in.skip(at);
  }
}

}  // namespace bmp

TBitmap DecodeBmp(ByteSource& source, std::uint64_t maxPixelBytes, PixelDataExtent* extent) {
  PixelDataExtent measured;
  if (source.size() == 0) {
    if (extent != nullptr) *extent = measured;
    return TBitmap();
  }
  ByteReader headers(source, 0, source.size());
  const bmp::BmpLayout layout = bmp::ReadLayout(headers, maxPixelBytes);
  TBitmap picture = bmp::NewPicture(layout);
  ByteReader pixels(source, layout.pixelOffset, layout.pixelArrayLength);
  if (layout.runLength()) {
    bmp::DecodeRunLength(layout, pixels, picture);
  } else {
    measured.present = bmp::ReadRows(layout, pixels, picture);
    const auto height = static_cast<std::uint64_t>(layout.height);
    measured.size = layout.stride * height;
    measured.lastPixelEnd = layout.LastPixelEnd();
  }
  if (extent != nullptr) *extent = measured;
  return picture;
}

namespace picture {

PictureProbe ProbeBmp(ByteSource& source, std::uint64_t maxPixelBytes) {
  PictureProbe probe;
  if (source.size() == 0) {  // DecodeBmp's empty picture
    probe.bitsPerPixel = TBitmap().BitsPerPixel();
    return probe;
  }
  ByteReader headers(source, 0, source.size());
  bmp::BmpLayout layout = bmp::ReadLayout(headers, maxPixelBytes);
  probe.width = layout.width;
  probe.height = layout.height;
  probe.pixelFormat = layout.format;
  probe.bitsPerPixel = layout.bitCount;
  probe.palette = std::move(layout.palette);
  if (!layout.runLength()) {
    // ReadRows reads every byte of the array the file holds, up to the rows' end.
    probe.extent.present = ByteReader(source, layout.pixelOffset, layout.pixelArrayLength).remaining();
    probe.extent.size = layout.stride * static_cast<std::uint64_t>(layout.height);
    probe.extent.lastPixelEnd = layout.LastPixelEnd();
  }
  return probe;
}

}  // namespace picture

TBitmap DecodeBmp(std::span<const std::uint8_t> file, std::uint64_t maxPixelBytes, PixelDataExtent* extent) {
  MemorySource source(file);
  return DecodeBmp(source, maxPixelBytes, extent);
}

}  // namespace tarnwick
