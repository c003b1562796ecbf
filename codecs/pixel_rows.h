// The rows of a picture for passes that read them from the top down: a bitmap's, or those of an
// uncompressed BMP file, read from the file a block at a time as a pass comes to them, so that a
// pass over a large picture needs no copy of it in memory (fresh memory is slow to touch, and a
// picture of hundreds of megabytes may not fit beside its result). Every pass that reads a
// picture's rows (the conversions, the layouts and so every writer) takes them from here, so that
// a bitmap and a file are read alike. Several readers may read one picture side by side, one per
// band of rows and thread. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "codecs/byte_source.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"

namespace tarnwick {

class PixelRows {
 public:
  // A file's rows are read in blocks of about this many bytes (at least one row).
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

  // The rows of `picture`: a bitmap is one kind of row source, so it converts implicitly. The
  // pixels are shared, not copied (a copy of a bitmap shares them until one side writes).
  PixelRows(TBitmap picture);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPixelFormat PixelFormat() const { return format_; }
  // Of the rows as held or stored.
  int BitsPerPixel() const { return bitsPerPixel_; }
  // The colour table, as TBitmap::Palette() gives it: nullptr for none.
  const TPaletteEntries* Palette() const;
  // The bitmap whose rows these are, or nullptr for a file's: for the work that needs the whole
  // picture at once.
  const TBitmap* Bitmap() const { return file_ == nullptr ? &picture_ : nullptr; }

  class Reader;
  // A reader of rows [first, end) that keeps the last `together` rows asked valid (at least 2),
  // for a pass that works that many neighbouring rows at once.
  Reader Read(int first, int end, int together = 2) const;

  struct File;

 private:
  friend std::optional<PixelRows> OpenBmpPixelRows(std::shared_ptr<ByteSource>, std::uint64_t, std::size_t);
  PixelRows(std::shared_ptr<const File> file, std::size_t blockBytes);

  TBitmap picture_;  // the rows, unless they are read from file_
  std::shared_ptr<const File> file_;
  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = pfDevice;
  int bitsPerPixel_ = 0;
  std::size_t blockBytes_ = kBlockBytes;
};

class PixelRows::Reader {
 public:
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // Row y of the picture, first <= y < end, its padding 0, exactly as the bitmap loaded from the
  // file holds it. Asked from the top down, the last rows asked (two, or as many as the reader
  // was made for) stay valid, so that neighbouring rows can be worked together. Throws
  // EImageError(StreamRead) when the file cannot be read, or holds fewer pixels than when it was
  // opened.
  const std::uint8_t* Row(int y) {
    // Through the const ScanLine: the writable one would copy the pixels this reader shares.
    if (file_ == nullptr) return std::as_const(picture_).ScanLine(y);
    if (y >= blockFirst_[0] && y < blockEnd_[0]) return RowIn(0, y);
    if (y >= blockFirst_[1] && y < blockEnd_[1]) return RowIn(1, y);
    return Fill(y);
  }

  // Row y when it is held in memory without reading anything (a bitmap's), else nullptr: for a
  // pass that asks the processor to fetch the next rows while it works on these.
  const std::uint8_t* HeldRow(int y) const {
    return file_ == nullptr ? std::as_const(picture_).ScanLine(y) : nullptr;
  }

 private:
  friend class PixelRows;
  Reader(const TBitmap& picture, std::shared_ptr<const File> file, int first, int end, int together,
         std::size_t blockBytes);
  const std::uint8_t* RowIn(int block, int y) const;
  const std::uint8_t* Fill(int y);

  TBitmap picture_;
  std::shared_ptr<const File> file_;
  int first_, end_;
  int blockRows_ = 1;
  // Two blocks, the one read last first: filling the other leaves the last one's rows valid.
  std::unique_ptr<std::uint8_t[]> block_[2];
  int blockFirst_[2] = {0, 0};
  int blockEnd_[2] = {0, 0};
};

// The rows of the BMP file in `file` for reading as a pass needs them, when it is an uncompressed
// 1, 4 or 24 bpp BMP that holds every pixel and whose rows fit `maxPixelBytes`: the pictures whose
// rows lie in the file as a bitmap holds them. nullopt for any other file, and for one that cannot
// be read: loading it whole gives its picture or its error as before. The rows are read in blocks
// of about `blockBytes` (at least one row), by position, by every reader of the rows alike. (A
// file on disk by its path: files/picture_input.h.)
std::optional<PixelRows> OpenBmpPixelRows(std::shared_ptr<ByteSource> file,
                                          std::uint64_t maxPixelBytes = kMaxPixelBytes,
                                          std::size_t blockBytes = PixelRows::kBlockBytes);

}  // namespace tarnwick
