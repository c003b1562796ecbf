#include "codecs/pixel_rows.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "codecs/bmp_format.h"
#include "codecs/byte_reader.h"

namespace tarnwick {

// A BMP file and where its rows lie.
struct PixelRows::File {
  std::shared_ptr<ByteSource> source;
  bmp::BmpLayout layout;
};

PixelRows::PixelRows(TBitmap picture)
    : picture_(std::move(picture)),
      width_(picture_.Width()),
      height_(picture_.Height()),
      format_(picture_.PixelFormat()),
      bitsPerPixel_(picture_.BitsPerPixel()) {}

PixelRows::PixelRows(std::shared_ptr<const File> file, std::size_t blockBytes)
    : file_(std::move(file)),
      width_(file_->layout.width),
      height_(file_->layout.height),
      format_(file_->layout.format),
      bitsPerPixel_(file_->layout.bitCount),
      blockBytes_(blockBytes) {}

const TPaletteEntries* PixelRows::Palette() const {
  if (file_ == nullptr) return picture_.Palette();
  return file_->layout.palette.empty() ? nullptr : &file_->layout.palette;
}

PixelRows::Reader PixelRows::Read(int first, int end, int together) const {
  return Reader(picture_, file_, first, end, together, blockBytes_);
}

PixelRows::Reader::Reader(const TBitmap& picture, std::shared_ptr<const File> file, int first, int end, int together,
                          std::size_t blockBytes)
    : picture_(picture), file_(std::move(file)), first_(first), end_(end) {
  if (file_ != nullptr) {
    const std::uint64_t stride = file_->layout.stride;
    // The block filled last and the one before it hold the rows asked last: with blocks of at
    // least together - 1 rows, the last `together` rows asked are in them.
    const std::uint64_t rows = std::max<std::uint64_t>(blockBytes / std::max<std::uint64_t>(stride, 1),
                                                       static_cast<std::uint64_t>(std::max(together - 1, 1)));
    blockRows_ = static_cast<int>(std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(std::max(end - first, 1))));
  }
}

PixelRows::Reader::Reader(Reader&&) noexcept = default;
PixelRows::Reader& PixelRows::Reader::operator=(Reader&&) noexcept = default;
PixelRows::Reader::~Reader() = default;

const std::uint8_t* PixelRows::Reader::RowIn(int block, int y) const {
  // A block holds its rows as the file stores them: the bottom row first unless top-down.
  const bmp::BmpLayout& l = file_->layout;
  const int i = l.topDown ? y - blockFirst_[block] : blockEnd_[block] - 1 - y;
  return block_[block].get() + static_cast<std::size_t>(i) * l.stride;
}

const std::uint8_t* PixelRows::Reader::Fill(int y) {
  if (y < first_ || y >= end_) throw EImageError::ScanLineRange();
  const bmp::BmpLayout& l = file_->layout;
  // The block read least recently becomes the one read last.
  std::swap(block_[0], block_[1]);
  std::swap(blockFirst_[0], blockFirst_[1]);
  std::swap(blockEnd_[0], blockEnd_[1]);
  const int rows = std::min(blockRows_, end_ - y);
  // Not zeroed: every byte is read or cleared below.
  if (block_[0] == nullptr) block_[0].reset(new std::uint8_t[static_cast<std::size_t>(blockRows_) * l.stride]);
  blockFirst_[0] = blockEnd_[0] = 0;  // nothing valid until the read is done

  // Rows y .. y + rows - 1 are stored one after another, in one order or the other.
  const std::uint64_t firstStored = l.topDown ? static_cast<std::uint64_t>(y)
                                              : static_cast<std::uint64_t>(l.height - y - rows);
  const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * l.stride;
  const std::uint64_t at = l.pixelOffset + firstStored * l.stride;
  const std::span<std::uint8_t> into(block_[0].get(), static_cast<std::size_t>(bytes));
  const std::uint64_t got = file_->source->readAt(at, std::span(&into, 1));
  // Only the padding of the file's last row may be missing; fewer bytes mean the file was cut.
  const bool holdsLast = firstStored + static_cast<std::uint64_t>(rows) == static_cast<std::uint64_t>(l.height);
  const std::uint64_t needed = holdsLast ? bytes - l.stride + l.UsedRowBytes() : bytes;
  if (got < needed) throw EImageError::StreamRead();
  std::memset(block_[0].get() + got, 0, static_cast<std::size_t>(bytes - got));
  if (l.rowBits != l.stride * 8) {
    for (int i = 0; i < rows; ++i) bmp::ClearPadding(l.rowBits, block_[0].get() + static_cast<std::size_t>(i) * l.stride, l.stride);
  }
  blockFirst_[0] = y;
  blockEnd_[0] = y + rows;
  return RowIn(0, y);
}

std::optional<PixelRows> OpenBmpPixelRows(std::shared_ptr<ByteSource> source, std::uint64_t maxPixelBytes,
                                          std::size_t blockBytes) {
  try {
    auto file = std::make_shared<PixelRows::File>();
    file->source = std::move(source);
    const std::uint64_t size = file->source->size();
    // Any other format, like a file that is no BMP at all, fails here: it does not start with "BM".
    ByteReader headers(*file->source, 0, size);
    file->layout = bmp::ReadLayout(headers, maxPixelBytes);
    const bmp::BmpLayout& l = file->layout;
    // Run-length and bit-field files have formats of their own.
    if (!IsSupportedFormat(l.format)) return std::nullopt;
    // Every pixel must be there (the pixel array starts inside the file: the headers were read).
    if (size - l.pixelOffset < l.LastPixelEnd()) return std::nullopt;
    return PixelRows(std::shared_ptr<const PixelRows::File>(std::move(file)), blockBytes);
  } catch (const EImageError&) {
    return std::nullopt;
  }
}

}  // namespace tarnwick
