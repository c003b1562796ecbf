// Internal to the codecs: the PNG, JPEG and GIF readers over a ByteSource (memory or a file read by
// position alike), and what they share: the size check, the compositing rule, the bitmap for a
// palette, and the reader the libraries take their bytes from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codecs/byte_source.h"
#include "codecs/picture_options.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "picture/packed_pixels.h"

namespace tarnwick {
struct PictureProbe;
}  // namespace tarnwick

namespace tarnwick::picture {

TBitmap DecodePng(ByteSource& source, const PictureReadOptions& options);
TBitmap DecodeJpeg(ByteSource& source, const PictureReadOptions& options);
TBitmap DecodeGif(ByteSource& source, const PictureReadOptions& options);

// Each reader's first step alone (see ProbePicture): what the decode above reads before the pixels.
PictureProbe ProbePng(ByteSource& source, const PictureReadOptions& options);
PictureProbe ProbeJpeg(ByteSource& source, const PictureReadOptions& options);
PictureProbe ProbeGif(ByteSource& source, const PictureReadOptions& options);
// A BMP's headers and colour table, as DecodeBmp reads them with `maxPixelBytes`.
PictureProbe ProbeBmp(ByteSource& source, std::uint64_t maxPixelBytes);

// Hands a source out from its start to its end, in order, a piece at a time; never reads past the
// source's end. Memory is handed out in place; a file is read in pieces of kPiece bytes.
class SequentialReader {
 public:
  explicit SequentialReader(ByteSource& source) : source_(source), memory_(source.inMemory()) {}

  // The next bytes, at most `max` (max > 0), in place: valid until the next call. Empty only at
  // the end of the source. Throws EImageError(StreamRead) when reading fails.
  std::span<const std::uint8_t> next(std::size_t max) {
    const std::uint64_t left = source_.size() - position_;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(max, left));
    if (!memory_.empty() || n == 0) {
      const auto out = memory_.empty() ? memory_ : memory_.subspan(static_cast<std::size_t>(position_), n);
      position_ += n;
      return out;
    }
    if (held_.empty()) {
      buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, left)));
      const std::span<std::uint8_t> into(buffer_);
      const std::uint64_t got = source_.readAt(position_, std::span(&into, 1));
      if (got < buffer_.size()) throw EImageError::StreamRead();  // the file got shorter meanwhile
      held_ = buffer_;
    }
    const auto out = held_.first(std::min(n, held_.size()));
    held_ = held_.subspan(out.size());
    position_ += out.size();
    return out;
  }

  // Copies the next `n` bytes into `into`; returns how many there were (fewer at the end only).
  std::size_t read(std::uint8_t* into, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      const auto piece = next(n - done);
      if (piece.empty()) break;
      std::copy(piece.begin(), piece.end(), into + done);
      done += piece.size();
    }
    return done;
  }

 private:
  static constexpr std::uint64_t kPiece = 256 * 1024;

  ByteSource& source_;
  std::span<const std::uint8_t> memory_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::span<const std::uint8_t> held_;  // read from the file, not yet handed out
};

// Throws EImageError(TooLarge) when `bytes` (of a picture's rows or a decoder's buffer) are past
// options.PixelByteLimit().
inline void CheckBytes(std::uint64_t bytes, const PictureReadOptions& options) {
  if (bytes > options.PixelByteLimit()) throw EImageError::TooLarge();
}

// The same for rows of `width` pixels of `bitsPerPixel` bits, `height` of them (PixelBytes, so a
// size past 64 bits is refused as well).
void CheckPixelBytes(std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel,
                     const PictureReadOptions& options);

// Colour c at alpha a laid over the background bg, to nearest: (a*c + (255-a)*bg + 127) / 255.
constexpr std::uint8_t Over(unsigned c, unsigned a, unsigned bg) {
  return static_cast<std::uint8_t>((a * c + (255 - a) * bg + 127) / 255);
}

// The same for 16-bit colour and alpha, exactly: round(a/65535 * c/65535 * 255 + (1 - a/65535) * bg).
// At a = 65535 it is the 16-bit colour rounded to 8 bits.
constexpr std::uint8_t Over16(std::uint64_t c, std::uint64_t a, std::uint64_t bg) {
  constexpr std::uint64_t kDenominator = std::uint64_t{65535} * 65535;
  return static_cast<std::uint8_t>((a * c * 255 + (65535 - a) * bg * 65535 + kDenominator / 2) / kDenominator);
}

// A palette entry at alpha a laid over the background.
inline tagPALETTEENTRY EntryOver(const tagPALETTEENTRY& e, unsigned a, const tagPALETTEENTRY& bg) {
  return {Over(e.peRed, a, bg.peRed), Over(e.peGreen, a, bg.peGreen), Over(e.peBlue, a, bg.peBlue), 0};
}

// The bits per pixel a picture of `entries` palette colours is held in: 1 (at most 2), 4 (at most
// 16) or 24.
constexpr unsigned BitsForPalette(std::size_t entries) { return entries <= 2 ? 1 : entries <= 16 ? 4 : 24; }

// Frames composed in 24 bpp, held instead in the fewest bits their colours together fit, 1 or 4
// bpp with one table for all (PictureFrames): the colours in the order of `order` (0xRRGGBB
// keys, a file's colour table), the others after them in the order first met. Frames of more
// than 16 colours stay as they are.
void HoldInFewestBits(std::vector<TBitmap>& frames, const std::vector<std::uint32_t>& order);

// Sets a probe's pixel format, bits and palette as NewPicture makes them (in picture_probe.cpp).
void SetDepth(PictureProbe& probe, unsigned bitsPerPixel, TPaletteEntries palette);

// A new picture, all zero bytes: pf1bit or pf4bit with `palette`, or pf24bit without one.
TBitmap NewPicture(int width, int height, unsigned bitsPerPixel, TPaletteEntries palette);

// Writes colour `e` at pixel x of a 24 bpp row (blue, green, red).
inline void PutColour(std::uint8_t* row, std::size_t x, const tagPALETTEENTRY& e) {
  row[3 * x] = e.peBlue;
  row[3 * x + 1] = e.peGreen;
  row[3 * x + 2] = e.peRed;
}

// Sets pixel x of a row of a picture made by NewPicture(..., bitsPerPixel, palette) to palette
// entry `index`: the index itself in 1 and 4 bpp rows, its colour in 24 bpp rows.
inline void PutEntry(std::uint8_t* row, std::size_t x, unsigned bitsPerPixel, const TPaletteEntries& palette,
                     std::size_t index) {
  if (bitsPerPixel == 24) {
    PutColour(row, x, palette[index]);
  } else {
    PutPackedPixel(row, x, bitsPerPixel, static_cast<unsigned>(index));
  }
}

}  // namespace tarnwick::picture
