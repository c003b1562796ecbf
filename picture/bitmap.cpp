/*
 * Holds a picture's attributes and pixels in one data object that copied bitmaps share until one
 * of them changes. ScanLine for writing and SetPaletteEntries first call Detach, which gives the
 * bitmap its own copy; a new size or format instead discards the old pixels and paints the new
 * rows white. AllocatePixels applies the size limit before any new size or layout gets memory.
 * Null pixels stand for a picture without width or height.
 */
#include "picture/bitmap.h"

#include <cstring>
#include <utility>

#include "picture/image_error.h"
#include "picture/pixel_memory.h"

namespace tarnwick {

struct TBitmap::Data {
  int width = 0;
  int height = 0;
  TPixelFormat format = pfDevice;
  int bitsPerPixel = 24;  // a sized pfDevice bitmap holds 24-bit rows, like the display
  TPaletteEntries palette;  // empty: no palette
  TColorMasks masks;
  std::size_t stride = 0;
  // stride * height bytes, top row first, allocated zeroed: rows a reader never writes cost
  // nothing until touched.
  PixelBlock pixels;
};

namespace {

// The row layout SetPixelFormat gives a format. 15-bit pixels still occupy 16 bits, and pfDevice
// shares the 24-bit layout.
int NaturalBitsPerPixel(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit:
    case pfCustom: return 32;
    case pfDevice:
    case pf24bit: break;
  }
  return 24;
}

TPaletteEntries DefaultPaletteOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return DefaultPalette2();
    case pf4bit:
    case pf8bit: return SystemPalette16();
    default: return {};
  }
}

// The masks together also make the white that FillWhite writes: 0x7FFF for pf15bit, 0xFFFF for
// pf16bit and 0x00FFFFFF for the 32-bit layouts, whose top byte stays 0.
TColorMasks DefaultMasksOf(TPixelFormat format) {
  switch (format) {
    case pf15bit: return {0x7C00, 0x03E0, 0x001F};
    case pf16bit: return {0xF800, 0x07E0, 0x001F};
    case pf32bit:
    case pfCustom: return {0x00FF0000, 0x0000FF00, 0x000000FF};
    default: return {};
  }
}

// Every pixel of the first row white, the padding 0; the other rows copies of it.
void FillWhite(TBitmap::Data& d) {
  if (!d.pixels) return;
  std::uint8_t* first = d.pixels.get();
  // The indexed branch ORs its bits into these bytes, so they must start at 0; this also clears
  // the padding.
  std::memset(first, 0, d.stride);
  const auto width = static_cast<std::size_t>(d.width);
  if (d.bitsPerPixel <= 8) {
    const auto index = static_cast<unsigned>(NearestPaletteIndex(d.palette, 255, 255, 255));
    const int perByte = 8 / d.bitsPerPixel;
    for (std::size_t x = 0; x < width; ++x) {
      // The leftmost pixel takes the highest bits of its byte. At 4 bpp pixel 0 is shifted by 4
      // and pixel 1 by 0; at 1 bpp pixel 0 is shifted by 7.
      const int shift = 8 - d.bitsPerPixel * (1 + static_cast<int>(x % perByte));
      first[x / perByte] = static_cast<std::uint8_t>(first[x / perByte] | index << shift);
    }
  } else if (d.bitsPerPixel == 24) {
    std::memset(first, 0xFF, 3 * width);
  } else {
    // Every bit of every channel set; 16 and 32 bpp pixels are little-endian words.
    const std::uint32_t white = d.masks.red | d.masks.green | d.masks.blue;
    const std::size_t bytes = static_cast<std::size_t>(d.bitsPerPixel) / 8;
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t i = 0; i < bytes; ++i) first[x * bytes + i] = static_cast<std::uint8_t>(white >> (8 * i));
    }
  }
  for (int y = 1; y < d.height; ++y) std::memcpy(first + d.stride * static_cast<std::size_t>(y), first, d.stride);
}

// Zeroed rows for a width x height picture; throws EImageError(TooLarge) past kMaxPixelBytes.
PixelBlock AllocatePixels(int width, int height, int bitsPerPixel, std::size_t& stride) {
  // Must come before the casts to unsigned: -1 would turn into 2^64 - 1 and wrap in the stride
  // sum.
  if (width < 0 || height < 0) throw EImageError::TooLarge();
  const std::uint64_t s = RowStride(static_cast<std::uint64_t>(width), static_cast<unsigned>(bitsPerPixel));
  // An empty picture gets a stride but no block: 10 x 0 at 24 bpp has a stride of 32 and null
  // pixels.
  if (width == 0 || height == 0) {
    stride = static_cast<std::size_t>(s);
    return nullptr;
  }
  const std::optional<std::uint64_t> bytes =
      PixelBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), static_cast<unsigned>(bitsPerPixel));
  // A size that overflows 64 bits counts as too large; one of exactly kMaxPixelBytes is accepted.
  if (!bytes || *bytes > kMaxPixelBytes) throw EImageError::TooLarge();
  stride = static_cast<std::size_t>(s);
  return NewPixelBlock(static_cast<std::size_t>(*bytes));
}

// A Data with the size, format, palette and masks of `from`, and no pixels.
std::shared_ptr<TBitmap::Data> CopyWithoutPixels(const TBitmap::Data& from) {
  auto copy = std::make_shared<TBitmap::Data>();
  copy->width = from.width;
  copy->height = from.height;
  copy->format = from.format;
  copy->bitsPerPixel = from.bitsPerPixel;
  copy->palette = from.palette;
  copy->masks = from.masks;
  copy->stride = from.stride;
  return copy;
}

}  // namespace

TBitmap::TBitmap() : data_(std::make_shared<Data>()) {}

int TBitmap::Width() const { return data_->width; }
int TBitmap::Height() const { return data_->height; }
TPixelFormat TBitmap::PixelFormat() const { return data_->format; }
std::size_t TBitmap::Stride() const { return data_->stride; }
int TBitmap::BitsPerPixel() const { return data_->bitsPerPixel; }
const TPaletteEntries* TBitmap::Palette() const { return data_->palette.empty() ? nullptr : &data_->palette; }
const TColorMasks& TBitmap::Masks() const { return data_->masks; }

void TBitmap::Detach() {
  // A sole owner can be changed in place. Otherwise the other bitmaps keep the old data, and this
  // one moves to the copy.
  if (data_.use_count() == 1) return;
  auto copy = CopyWithoutPixels(*data_);
  if (data_->pixels) {
    const std::size_t bytes = data_->stride * static_cast<std::size_t>(data_->height);
    copy->pixels = NewPixelBlock(bytes);
    std::memcpy(copy->pixels.get(), data_->pixels.get(), bytes);
  }
  data_ = std::move(copy);
}

void TBitmap::SetSize(int width, int height) {
  // Setting the present size again keeps the pixels; they are not painted white.
  if (width == data_->width && height == data_->height) return;
  std::size_t stride = 0;
  // Allocated before any field changes, so a picture that is too large throws and leaves the
  // bitmap as it was.
  auto pixels = AllocatePixels(width, height, data_->bitsPerPixel, stride);
  // The old pixels are dropped: a shared bitmap gets new data without copying them first.
  if (data_.use_count() != 1) data_ = CopyWithoutPixels(*data_);
  data_->width = width;
  data_->height = height;
  data_->stride = stride;
  data_->pixels = std::move(pixels);
  FillWhite(*data_);
}

// Setting width and then height on a new 0 x 0 bitmap allocates once, since the height is still 0
// at the first call. On a bitmap that has rows, both calls allocate and fill.
void TBitmap::SetWidth(int width) { SetSize(width, data_->height); }
void TBitmap::SetHeight(int height) { SetSize(data_->width, height); }

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == data_->format) return;
  // Built completely apart and swapped in last: a throw leaves this bitmap unchanged, and bitmaps
  // sharing the old data keep their format and pixels.
  auto next = std::make_shared<Data>();
  next->width = data_->width;
  next->height = data_->height;
  next->format = format;
  next->bitsPerPixel = NaturalBitsPerPixel(format);
  next->palette = DefaultPaletteOf(format);
  next->masks = DefaultMasksOf(format);
  next->pixels = AllocatePixels(next->width, next->height, next->bitsPerPixel, next->stride);
  FillWhite(*next);
  data_ = std::move(next);
}

std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= data_->height || !data_->pixels) throw EImageError::ScanLineRange();
  // May move the rows to a new block, so row pointers fetched before the bitmap was copied can
  // belong to the other copy. Fetch the row again after copying.
  Detach();
  return data_->pixels.get() + data_->stride * static_cast<std::size_t>(y);
}

// Reading does not detach, so it costs no copy while the pixels are shared.
const std::uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= data_->height || !data_->pixels) throw EImageError::ScanLineRange();
  return data_->pixels.get() + data_->stride * static_cast<std::size_t>(y);
}

// Only the colours change: the stored indices stay, and now refer to the new entries.
void TBitmap::SetPaletteEntries(TPaletteEntries entries) {
  Detach();
  data_->palette = std::move(entries);
}

TBitmap TBitmap::MakeForDecoding(int width, int height, int bitsPerPixel, TPixelFormat format,
                                 TPaletteEntries palette, TColorMasks masks) {
  TBitmap b;
  Data& d = *b.data_;
  // Allocated first, since this is where an unacceptable size throws. No white fill follows,
  // unlike in SetSize, so rows the caller skips stay zero.
  d.pixels = AllocatePixels(width, height, bitsPerPixel, d.stride);
  d.width = width;
  d.height = height;
  d.format = format;
  d.bitsPerPixel = bitsPerPixel;
  d.palette = std::move(palette);
  d.masks = masks;
  return b;
}

}  // namespace tarnwick
