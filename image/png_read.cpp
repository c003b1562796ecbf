// The PNG reader, over libspng: the header first (size checked before anything is allocated),
// then the rows one at a time, decoded progressively straight into the bitmap or through one
// row buffer. Paletted and 1-, 2- and 4-bit grey pictures stay indexed where their colours fit.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/bmp_format.h"
#include "image/picture_decode.h"

namespace tarnwick::picture {

namespace {

constexpr const char* kPng = "PNG";

// What libspng keeps of ancillary chunks: text, profiles and the like are of no use here, and a
// hostile file must not make the decoder hold gigabytes of them.
constexpr std::size_t kChunkLimit = std::size_t{16} << 20;
constexpr std::size_t kChunkCacheLimit = std::size_t{64} << 20;

// The library's context, and the reader its stream callback takes bytes from. An exception
// raised while reading (a failing read) cannot cross the C library: it is kept here and thrown
// again once libspng has returned.
struct PngInput {
  explicit PngInput(ByteSource& source) : reader(source) {}
  SequentialReader reader;
  std::exception_ptr failure;
};

int ReadStream(spng_ctx*, void* user, void* into, std::size_t length) {
  auto& input = *static_cast<PngInput*>(user);
  try {
    return input.reader.read(static_cast<std::uint8_t*>(into), length) == length ? 0 : SPNG_IO_EOF;
  } catch (...) {
    input.failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

class Png {
 public:
  explicit Png(ByteSource& source) : input_(source), ctx_(spng_ctx_new(0), &spng_ctx_free) {
    if (!ctx_) throw std::bad_alloc();
    Check(spng_set_png_stream(ctx_.get(), &ReadStream, &input_));
    Check(spng_set_chunk_limits(ctx_.get(), kChunkLimit, kChunkCacheLimit));
  }

  spng_ctx* get() const { return ctx_.get(); }

  // Turns libspng's error code into ours; a read that failed gives its own error.
  void Check(int rc) const {
    if (rc == 0) return;
    if (input_.failure) std::rethrow_exception(input_.failure);
    if (rc == SPNG_IO_EOF) throw EImageError::Damaged(kPng, "the file ends too early");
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

// Decodes every row in `fmt` into where target(y) points, rowBytes bytes, and hands each finished
// row to finish(y, row). Rows of an interlaced picture are visited once per pass, so they are
// finished only after the last pass.
void DecodeRows(const Png& png, const spng_ihdr& ihdr, int fmt, int flags, std::size_t rowBytes,
                const std::function<std::uint8_t*(std::uint32_t)>& target,
                const std::function<void(std::uint32_t, std::uint8_t*)>& finish) {
  png.Check(spng_decode_image(png.get(), nullptr, 0, fmt, flags | SPNG_DECODE_PROGRESSIVE));
  const bool interlaced = ihdr.interlace_method != 0;
  for (int rc = 0; rc == 0;) {
    spng_row_info row{};
    png.Check(spng_get_row_info(png.get(), &row));
    std::uint8_t* into = target(row.row_num);
    rc = spng_decode_row(png.get(), into, rowBytes);
    if (rc != SPNG_EOI) png.Check(rc);
    if (!interlaced) finish(row.row_num, into);
  }
  if (interlaced) {
    for (std::uint32_t y = 0; y < ihdr.height; ++y) finish(y, target(y));
  }
  // The chunks after the image data, up to IEND: a file cut short there is cut short all the same.
  png.Check(spng_decode_chunks(png.get()));
}

// Row storage for formats decoded through a buffer: one row, or for an interlaced picture all of
// them (checked against the same limit as the picture).
class RowBuffer {
 public:
  RowBuffer(const spng_ihdr& ihdr, std::size_t rowBytes, const PictureReadOptions& options)
      : rowBytes_(rowBytes), interlaced_(ihdr.interlace_method != 0) {
    const std::uint64_t rows = interlaced_ ? ihdr.height : 1;
    CheckBytes(std::uint64_t{rowBytes} * rows, options);
    bytes_.resize(rowBytes * static_cast<std::size_t>(rows));
  }
  std::uint8_t* operator()(std::uint32_t y) { return bytes_.data() + (interlaced_ ? y * rowBytes_ : 0); }

 private:
  std::size_t rowBytes_;
  bool interlaced_;
  std::vector<std::uint8_t> bytes_;
};

std::size_t RowBytes(const Png& png, const spng_ihdr& ihdr, int fmt) {
  std::size_t size = 0;
  png.Check(spng_decoded_image_size(png.get(), fmt, &size));
  return size / ihdr.height;
}

// Paletted pictures, and grey ones of 1, 2 or 4 bits whose levels make the palette: the file's
// indices (its own bit depth) into 1 or 4 bpp rows, or their colours into 24 bpp rows.
TBitmap DecodeIndexed(const Png& png, const spng_ihdr& ihdr, const PictureReadOptions& options) {
  const tagPALETTEENTRY& bg = options.background;
  spng_trns trns{};
  const bool hasTrns = GetTrns(png, trns);
  TPaletteEntries palette;
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
    spng_plte plte{};
    png.Check(spng_get_plte(png.get(), &plte));
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      const spng_plte_entry& e = plte.entries[i];
      const unsigned alpha = hasTrns && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
      palette.push_back(EntryOver({e.red, e.green, e.blue, 0}, alpha, bg));
    }
  } else {
    const unsigned levels = 1u << ihdr.bit_depth;
    for (unsigned l = 0; l < levels; ++l) {
      const auto v = static_cast<std::uint8_t>(l * 255 / (levels - 1));
      palette.push_back(hasTrns && trns.gray == l ? tagPALETTEENTRY{bg.peRed, bg.peGreen, bg.peBlue, 0}
                                                   : tagPALETTEENTRY{v, v, v, 0});
    }
  }
  const unsigned bits = BitsForPalette(palette.size());
  const std::size_t entries = palette.size();
  TBitmap picture = NewPicture(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), bits, palette);
  const unsigned depth = ihdr.bit_depth;
  const unsigned mask = (1u << depth) - 1;
  const std::size_t rowBytes = RowBytes(png, ihdr, SPNG_FMT_PNG);
  RowBuffer rows(ihdr, rowBytes, options);
  // Indices already in the bitmap's layout, every value of which the palette holds (1-bit rows of
  // two colours, 4-bit rows of sixteen): the rows are copied as they are.
  const bool asTheyAre = depth == bits && entries >= (std::size_t{1} << depth);
  DecodeRows(png, ihdr, SPNG_FMT_PNG, 0, rowBytes, std::ref(rows), [&](std::uint32_t y, std::uint8_t* raw) {
    std::uint8_t* out = picture.ScanLine(static_cast<int>(y));
    if (asTheyAre) {
      std::memcpy(out, raw, rowBytes);
      // A PNG row's filler bits may be anything; a bitmap's padding is 0.
      bmp::ClearPadding(std::uint64_t{ihdr.width} * depth, out, rowBytes);
      return;
    }
    for (std::size_t x = 0; x < ihdr.width; ++x) {
      const std::size_t bit = x * depth;
      const unsigned index = (raw[bit / 8] >> (8 - depth - bit % 8)) & mask;
      if (index >= entries) {
        throw EImageError::Damaged(kPng, "a pixel's colour index " + std::to_string(index) + " is past the palette's " +
                                             std::to_string(entries) + " entries");
      }
      PutEntry(out, x, bits, palette, index);
    }
  });
  return picture;
}

// 8-bit colour without transparency, decoded straight into the bitmap's rows; red and blue then
// swap places.
TBitmap DecodeRgb8(const Png& png, const spng_ihdr& ihdr) {
  TBitmap picture = NewPicture(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), 24, {});
  const std::size_t rowBytes = std::size_t{ihdr.width} * 3;
  DecodeRows(
      png, ihdr, SPNG_FMT_RGB8, 0, rowBytes, [&](std::uint32_t y) { return picture.ScanLine(static_cast<int>(y)); },
      [&](std::uint32_t, std::uint8_t* row) {
        for (std::size_t i = 0; i < rowBytes; i += 3) std::swap(row[i], row[i + 2]);
      });
  return picture;
}

// Everything else: RGBA with the file's transparency applied, laid over the background, in 8 or
// (for 16-bit files) 16 bits a channel.
TBitmap DecodeRgba(const Png& png, const spng_ihdr& ihdr, const PictureReadOptions& options) {
  const tagPALETTEENTRY& bg = options.background;
  TBitmap picture = NewPicture(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), 24, {});
  const bool wide = ihdr.bit_depth == 16;
  const int fmt = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  const std::size_t rowBytes = RowBytes(png, ihdr, fmt);
  RowBuffer rows(ihdr, rowBytes, options);
  DecodeRows(png, ihdr, fmt, SPNG_DECODE_TRNS, rowBytes, std::ref(rows), [&](std::uint32_t y, std::uint8_t* in) {
    std::uint8_t* out = picture.ScanLine(static_cast<int>(y));
    for (std::size_t x = 0; x < ihdr.width; ++x, out += 3) {
      if (wide) {
        std::uint16_t p[4];
        std::memcpy(p, in + 8 * x, sizeof p);
        out[0] = Over16(p[2], p[3], bg.peBlue);
        out[1] = Over16(p[1], p[3], bg.peGreen);
        out[2] = Over16(p[0], p[3], bg.peRed);
      } else {
        const std::uint8_t* p = in + 4 * x;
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
  spng_ihdr ihdr{};
  png.Check(spng_get_ihdr(png.get(), &ihdr));
  // The smallest rows the picture can have; the exact ones are checked again once the palette is
  // known, still before the picture is allocated.
  CheckPixelBytes(ihdr.width, ihdr.height, 1, options);
  const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ||
                       (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 4);
  if (!indexed) CheckPixelBytes(ihdr.width, ihdr.height, 24, options);
  if (indexed) {
    // The palette and tRNS are read here (they come before the image data).
    spng_plte plte{};
    std::size_t entries = std::size_t{1} << ihdr.bit_depth;
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
      png.Check(spng_get_plte(png.get(), &plte));
      entries = plte.n_entries;
    }
    CheckPixelBytes(ihdr.width, ihdr.height, BitsForPalette(entries), options);
    return DecodeIndexed(png, ihdr, options);
  }
  spng_trns trns{};
  if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && ihdr.bit_depth == 8 && !GetTrns(png, trns)) {
    return DecodeRgb8(png, ihdr);
  }
  return DecodeRgba(png, ihdr, options);
}

}  // namespace tarnwick::picture
