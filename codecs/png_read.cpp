// The PNG reader, over libspng: the header first (size checked before anything is allocated),
// then the rows one at a time, decoded progressively straight into the bitmap or through one
// row buffer. An interlaced picture's rows come pass by pass, each pixel put in its place as it
// comes, so that it takes no more memory than a plain one. Paletted and 1-, 2- and 4-bit grey
// pictures stay indexed where their colours fit.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/bmp_format.h"
#include "codecs/picture_decode.h"
#include "codecs/picture_probe.h"

namespace tarnwick::picture {

namespace {

constexpr const char* kPng = "PNG";

// What libspng keeps of ancillary chunks: text, profiles and the like are of no use here, and a
// hostile file must not make the decoder hold gigabytes of them.
constexpr std::size_t kChunkLimit = std::size_t{16} << 20;
constexpr std::size_t kChunkCacheLimit = std::size_t{64} << 20;

// The bytes libspng reads: the file's, less its text chunks (tEXt, zTXt, iTXt). libspng keeps
// every text chunk it reads and refuses a file of more than 1000 of them, valid as it is; a
// picture never uses them, and a text chunk whose CRC is wrong was dropped by libspng all the
// same. Any other chunk, and one of an impossible length, goes to libspng as it is.
class ChunkFilter {
 public:
  explicit ChunkFilter(ByteSource& source) : reader_(source) {}

  // Copies the next `n` bytes of what libspng reads into `into`; returns how many there were
  // (fewer at the file's end only). Throws EImageError(StreamRead) when reading fails.
  std::size_t read(std::uint8_t* into, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      if (headerGiven_ < headerHeld_) {
        const std::size_t k = std::min(n - done, headerHeld_ - headerGiven_);
        std::memcpy(into + done, header_ + headerGiven_, k);
        headerGiven_ += k;
        done += k;
      } else if (passing_ > 0) {
        const std::size_t k = reader_.read(into + done, static_cast<std::size_t>(std::min<std::uint64_t>(passing_, n - done)));
        if (k == 0) break;
        passing_ -= k;
        done += k;
      } else if (ended_) {
        break;
      } else {
        NextChunk();
      }
    }
    return done;
  }

 private:
  static constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

  // Reads the header (length and type) of the chunk that starts here: a text chunk is skipped, any
  // other is handed out.
  void NextChunk() {
    headerGiven_ = 0;
    headerHeld_ = reader_.read(header_, sizeof header_);
    if (headerHeld_ < sizeof header_) {
      ended_ = true;  // what there is of the header, then the end
      return;
    }
    const std::uint32_t length = std::uint32_t{header_[0]} << 24 | std::uint32_t{header_[1]} << 16 |
                                 std::uint32_t{header_[2]} << 8 | header_[3];
    const std::uint8_t* type = header_ + 4;
    const bool text = std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
                      std::memcmp(type, "iTXt", 4) == 0;
    // IHDR must come first, whatever follows it: the first chunk always goes to libspng.
    if (text && length <= kMaxChunkLength && !first_) {
      headerHeld_ = 0;
      ended_ = !Skip(std::uint64_t{length} + 4);  // data and CRC
    } else {
      passing_ = std::uint64_t{length} + 4;
    }
    first_ = false;
  }

  // Skips `n` bytes; false when the file ends first.
  bool Skip(std::uint64_t n) {
    while (n > 0) {
      const auto piece = reader_.next(static_cast<std::size_t>(std::min<std::uint64_t>(n, std::uint64_t{1} << 20)));
      if (piece.empty()) return false;
      n -= piece.size();
    }
    return true;
  }

  SequentialReader reader_;
  std::uint64_t passing_ = 8;  // bytes to hand out as they are: the signature, a chunk's data and CRC
  std::uint8_t header_[8] = {};
  std::size_t headerHeld_ = 0;
  std::size_t headerGiven_ = 0;
  bool first_ = true;
  bool ended_ = false;
};

// The library's context, and the bytes its stream callback takes. An exception raised while
// reading (a failing read) cannot cross the C library: it is kept here and thrown again once
// libspng has returned.
struct PngInput {
  explicit PngInput(ByteSource& source) : chunks(source) {}
  ChunkFilter chunks;
  std::exception_ptr failure;
};

int ReadStream(spng_ctx*, void* user, void* into, std::size_t length) {
  auto& input = *static_cast<PngInput*>(user);
  try {
    return input.chunks.read(static_cast<std::uint8_t*>(into), length) == length ? 0 : SPNG_IO_EOF;
  } catch (...) {
    input.failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

class Png {
 public:
  explicit Png(ByteSource& source) : input_(source), ctx_(spng_ctx_new(0), &spng_ctx_free) {
    if (!ctx_) throw EImageError::OutOfMemory(kPng, spng_strerror(SPNG_EMEM));
    Check(spng_set_png_stream(ctx_.get(), &ReadStream, &input_));
    Check(spng_set_chunk_limits(ctx_.get(), kChunkLimit, kChunkCacheLimit));
  }

  spng_ctx* get() const { return ctx_.get(); }

  // Turns libspng's error code into ours; a read that failed gives its own error.
  void Check(int rc) const {
    if (rc == 0) return;
    if (input_.failure) std::rethrow_exception(input_.failure);
    if (rc == SPNG_IO_EOF) throw EImageError::Damaged(kPng, "the file ends too early");
    if (rc == SPNG_EMEM) throw EImageError::OutOfMemory(kPng, spng_strerror(rc));
    if (rc == SPNG_ECHUNK_LIMITS) {
      // More ancillary chunks (suggested palettes, profiles) than libspng keeps, or larger ones: a
      // limit, not a fault of the file, though its words are still the ones users have been shown.
      throw EImageError(ImageErrorKind::TooLarge, std::string("PNG file is damaged: it has too many chunks, or too large ones (") +
                                                      spng_strerror(rc) + ")");
    }
    throw EImageError::Damaged(kPng, spng_strerror(rc));
  }

 private:
  PngInput input_;
  Context ctx_;
};

// The tRNS chunk, or false when the file has none.
bool GetTrns(const Png& png, spng_trns& trns) {
  const int rc = spng_get_trns(png.get(), &trns);
  if (rc == SPNG_ECHUNKAVAIL) return false;
  png.Check(rc);
  return true;
}

// Adam7's passes: the column of each pass's first pixel in a row, and the step to the next. The
// seventh pass takes every column, as a plain picture's rows do.
constexpr std::size_t kPassFirstColumn[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr std::size_t kPassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

// Where a decoded row's pixels go: `count` pixels to row y at columns first, first + step, ...
struct RowPlace {
  std::uint32_t y;
  std::size_t first;
  std::size_t step;
  std::size_t count;
};

// Decodes every row in `fmt` into where into(y) points, rowBytes bytes, and hands it to
// put(row, place) with where its pixels go. A plain picture's rows come once, whole; an
// interlaced picture's rows come once per pass that has pixels in them, each time with that pass's
// pixels only, packed from the row's start: every pixel is put in its place as it comes, and no
// row is touched before the data reaches it. (spng_decode_scanline hands the pass's pixels as
// they are; and unlike spng_decode_row, it ends the last row with SPNG_EOI also when the last pass
// is not the seventh, as in a picture one pixel high.)
void DecodeRows(const Png& png, const spng_ihdr& ihdr, int fmt, int flags, std::size_t rowBytes,
                const std::function<std::uint8_t*(std::uint32_t)>& into,
                const std::function<void(const std::uint8_t*, const RowPlace&)>& put) {
  png.Check(spng_decode_image(png.get(), nullptr, 0, fmt, flags | SPNG_DECODE_PROGRESSIVE));
  const bool interlaced = ihdr.interlace_method != 0;
  for (int rc = 0; rc == 0;) {
    spng_row_info row{};
    png.Check(spng_get_row_info(png.get(), &row));
    std::uint8_t* at = into(row.row_num);
    rc = spng_decode_scanline(png.get(), at, rowBytes);
    if (rc != SPNG_EOI) png.Check(rc);
    const auto pass = static_cast<std::size_t>(interlaced ? row.pass : 6);
    const std::size_t first = kPassFirstColumn[pass];
    const std::size_t step = kPassColumnStep[pass];
    // libspng skips the passes that have no pixels; a pass without any would put none all the same.
    const std::size_t count = ihdr.width > first ? (ihdr.width - first + step - 1) / step : 0;
    put(at, {row.row_num, first, step, count});
  }
  // The chunks after the image data, up to IEND: a file cut short there is cut short all the same.
  png.Check(spng_decode_chunks(png.get()));
}

std::size_t RowBytes(const Png& png, const spng_ihdr& ihdr, int fmt) {
  std::size_t size = 0;
  png.Check(spng_decoded_image_size(png.get(), fmt, &size));
  return size / ihdr.height;
}

// What the chunks before the image data say: the header, and for an indexed picture its palette
// (the file's, or the grey levels', with tRNS laid over the background) and the bits it loads as.
struct PngHeader {
  spng_ihdr ihdr{};
  bool indexed = false;
  TPaletteEntries palette;
  unsigned bits = 24;
};

// The reader's first step, the probe's whole: the size is checked before anything is allocated
// (the smallest rows the picture can have first, the exact ones once the palette is known), and an
// indexed picture's palette and tRNS are read (they come before the image data).
PngHeader ReadHeader(const Png& png, const PictureReadOptions& options) {
  PngHeader h;
  spng_ihdr& ihdr = h.ihdr;
  png.Check(spng_get_ihdr(png.get(), &ihdr));
  CheckPixelBytes(ihdr.width, ihdr.height, 1, options);
  h.indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ||
              (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 4);
  if (!h.indexed) {
    CheckPixelBytes(ihdr.width, ihdr.height, 24, options);
    return h;
  }
  spng_plte plte{};
  std::size_t entries = std::size_t{1} << ihdr.bit_depth;
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
    png.Check(spng_get_plte(png.get(), &plte));
    entries = plte.n_entries;
  }
  h.bits = BitsForPalette(entries);
  CheckPixelBytes(ihdr.width, ihdr.height, h.bits, options);
  const tagPALETTEENTRY& bg = options.background;
  spng_trns trns{};
  const bool hasTrns = GetTrns(png, trns);
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      const spng_plte_entry& e = plte.entries[i];
      const unsigned alpha = hasTrns && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
      h.palette.push_back(EntryOver({e.red, e.green, e.blue, 0}, alpha, bg));
    }
  } else {
    const unsigned levels = 1u << ihdr.bit_depth;
    for (unsigned l = 0; l < levels; ++l) {
      const auto v = static_cast<std::uint8_t>(l * 255 / (levels - 1));
      h.palette.push_back(hasTrns && trns.gray == l ? tagPALETTEENTRY{bg.peRed, bg.peGreen, bg.peBlue, 0}
                                                     : tagPALETTEENTRY{v, v, v, 0});
    }
  }
  return h;
}

// Paletted pictures, and grey ones of 1, 2 or 4 bits whose levels make the palette: the file's
// indices (its own bit depth) into 1 or 4 bpp rows, or their colours into 24 bpp rows.
TBitmap DecodeIndexed(const Png& png, const spng_ihdr& ihdr, const TPaletteEntries& palette) {
  const unsigned bits = BitsForPalette(palette.size());
  const std::size_t entries = palette.size();
  TBitmap picture = NewPicture(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), bits, palette);
  const unsigned depth = ihdr.bit_depth;
  const unsigned mask = (1u << depth) - 1;
  const std::size_t rowBytes = RowBytes(png, ihdr, SPNG_FMT_PNG);
  std::vector<std::uint8_t> row(rowBytes);
  // Indices already in the bitmap's layout, every value of which the palette holds (1-bit rows of
  // two colours, 4-bit rows of sixteen): whole rows are copied as they are.
  const bool asTheyAre = depth == bits && entries >= (std::size_t{1} << depth);
  DecodeRows(
      png, ihdr, SPNG_FMT_PNG, 0, rowBytes, [&](std::uint32_t) { return row.data(); },
      [&](const std::uint8_t* raw, const RowPlace& at) {
        std::uint8_t* out = picture.ScanLine(static_cast<int>(at.y));
        if (asTheyAre && at.step == 1) {
          std::memcpy(out, raw, rowBytes);
          // A PNG row's filler bits may be anything; a bitmap's padding is 0.
          bmp::ClearPadding(std::uint64_t{ihdr.width} * depth, out, rowBytes);
          return;
        }
        for (std::size_t k = 0; k < at.count; ++k) {
          const std::size_t bit = k * depth;
          const unsigned index = (raw[bit / 8] >> (8 - depth - bit % 8)) & mask;
          if (index >= entries) {
            throw EImageError::Damaged(kPng, "a pixel's colour index " + std::to_string(index) +
                                                 " is past the palette's " + std::to_string(entries) + " entries");
          }
          PutEntry(out, at.first + k * at.step, bits, palette, index);
        }
      });
  return picture;
}

// 8-bit colour without transparency: a plain picture's rows decoded straight into the bitmap's,
// an interlaced one's through one row; red and blue swap places.
TBitmap DecodeRgb8(const Png& png, const spng_ihdr& ihdr) {
  TBitmap picture = NewPicture(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), 24, {});
  const std::size_t rowBytes = std::size_t{ihdr.width} * 3;
  std::vector<std::uint8_t> row(ihdr.interlace_method != 0 ? rowBytes : 0);
  DecodeRows(
      png, ihdr, SPNG_FMT_RGB8, 0, rowBytes,
      [&](std::uint32_t y) { return row.empty() ? picture.ScanLine(static_cast<int>(y)) : row.data(); },
      [&](const std::uint8_t* in, const RowPlace& at) {
        // In place for a plain row: each pixel is read before it is written.
        std::uint8_t* out = picture.ScanLine(static_cast<int>(at.y));
        for (std::size_t k = 0; k < at.count; ++k, in += 3) {
          const std::uint8_t red = in[0];
          const std::uint8_t green = in[1];
          const std::uint8_t blue = in[2];
          std::uint8_t* p = out + 3 * (at.first + k * at.step);
          p[0] = blue;
          p[1] = green;
          p[2] = red;
        }
      });
  return picture;
}

// Everything else: RGBA with the file's transparency applied, laid over the background, in 8 or
// (for 16-bit files) 16 bits a channel, through one row.
TBitmap DecodeRgba(const Png& png, const spng_ihdr& ihdr, const PictureReadOptions& options) {
  const tagPALETTEENTRY& bg = options.background;
  TBitmap picture = NewPicture(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), 24, {});
  const bool wide = ihdr.bit_depth == 16;
  const int fmt = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  const std::size_t rowBytes = RowBytes(png, ihdr, fmt);
  std::vector<std::uint8_t> row(rowBytes);
  DecodeRows(
      png, ihdr, fmt, SPNG_DECODE_TRNS, rowBytes, [&](std::uint32_t) { return row.data(); },
      [&](const std::uint8_t* in, const RowPlace& at) {
        std::uint8_t* line = picture.ScanLine(static_cast<int>(at.y));
        for (std::size_t k = 0; k < at.count; ++k) {
          std::uint8_t* out = line + 3 * (at.first + k * at.step);
          if (wide) {
            std::uint16_t p[4];
            std::memcpy(p, in + 8 * k, sizeof p);
            out[0] = Over16(p[2], p[3], bg.peBlue);
            out[1] = Over16(p[1], p[3], bg.peGreen);
            out[2] = Over16(p[0], p[3], bg.peRed);
          } else {
            const std::uint8_t* p = in + 4 * k;
            out[0] = Over(p[2], p[3], bg.peBlue);
            out[1] = Over(p[1], p[3], bg.peGreen);
            out[2] = Over(p[0], p[3], bg.peRed);
          }
        }
      });
  return picture;
}

}  // namespace

TBitmap DecodePng(ByteSource& source, const PictureReadOptions& options) {
  Png png(source);
  const PngHeader header = ReadHeader(png, options);
  const spng_ihdr& ihdr = header.ihdr;
  if (header.indexed) return DecodeIndexed(png, ihdr, header.palette);
  spng_trns trns{};
  if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && ihdr.bit_depth == 8 && !GetTrns(png, trns)) {
    return DecodeRgb8(png, ihdr);
  }
  return DecodeRgba(png, ihdr, options);
}

PictureProbe ProbePng(ByteSource& source, const PictureReadOptions& options) {
  Png png(source);
  PngHeader header = ReadHeader(png, options);
  // The chunks up to the image data, as the decode reads them before its first row: libspng checks
  // a chunk's CRC (the header's too) only as it reads the next chunk.
  spng_trns trns{};
  GetTrns(png, trns);
  PictureProbe probe;
  probe.format = PictureFileFormat::Png;
  probe.width = static_cast<int>(header.ihdr.width);
  probe.height = static_cast<int>(header.ihdr.height);
  SetDepth(probe, header.bits, std::move(header.palette));
  return probe;
}

}  // namespace tarnwick::picture
