/*
 * Implements a copy-on-write raster image with packed rows: TBitmap holds a shared Data block,
 * copies share it, and a writer takes its own copy first through Detach. Sizing and format changes
 * obtain zeroed rows from AllocatePixels, which enforces the size limit before NewPixelBlock maps
 * or allocates them. Colours go in through PutColour or the canvas, which encode for the current
 * row layout, and come out through RenderRowRgb32, which decodes any layout to 32-bit words.
 * Changing format joins the two: each old row is rendered to RGB and stored again in the new
 * layout. The allWhite flag and the last-colour cache are shortcuts that code changing pixels or
 * palette must keep truthful.
 */
#include "image/bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "image/image_error.h"

namespace tarnwick {

struct TBitmap::Data {
  // Releases a pixel block: unmapped when it was mapped (mappedBytes > 0), freed otherwise.
  struct FreePixels {
    FreePixels() noexcept : mappedBytes(0) {}
    explicit FreePixels(std::size_t mapped) noexcept : mappedBytes(mapped) {}
    void operator()(std::uint8_t* p) const noexcept;
    // Length that munmap needs, or 0 for a heap block. It travels with the pointer, so moving a
    // PixelBuffer keeps the matching release method.
    std::size_t mappedBytes;
  };

  int width = 0;
  int height = 0;
  // What PixelFormat() reports. The row code goes by bitsPerPixel instead, and MakeForDecoding
  // takes the two separately, so neither may be derived from the other.
  TPixelFormat format = pfDevice;
  int bitsPerPixel = 24;  // a sized pfDevice bitmap holds 24-bit rows, like the display
  TPaletteEntries palette;  // empty: no palette
  // All zero when the layout has no bit fields; Channel and Unchannel turn a zero mask into 0.
  TColorMasks masks;
  std::size_t stride = 0;
  // stride * height bytes, top row first, allocated zeroed (NewPixelBlock): rows a reader never
  // writes cost nothing until touched.
  std::unique_ptr<std::uint8_t[], FreePixels> pixels;
  // Last colour (its red, green and blue) stored through the canvas, and its index: conversions
  // set runs of equal colours. The start value matches no colour.
  TColor lastColour = 0xFFFFFFFF;
  // Meaningful only while lastColour holds a real colour, and only for the current palette.
  int lastIndex = 0;
  // Every pixel is white: a change of format then needs no per-pixel work.
  bool allWhite = true;
};

void TBitmap::Data::FreePixels::operator()(std::uint8_t* p) const noexcept {
  if (mappedBytes > 0) {
    ::munmap(p, mappedBytes);
  } else {
    std::free(p);
  }
}

namespace {

const TPaletteEntries kPalette2 = {{0, 0, 0, 0}, {255, 255, 255, 0}};
// The position of an entry is the index stored in the pixels, so reordering would change which
// colours stored pixels show. White is entry 15 here and entry 1 in the two-colour table.
const TPaletteEntries kPalette16 = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {128, 128, 128, 0},
    {192, 192, 192, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
};

// pf15bit also occupies 16 bits per pixel; only its masks tell it apart from pf16bit.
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

// pf8bit starts with only 16 entries, so indices 16 to 255 have no colour until a larger table is
// set and render as black.
TPaletteEntries DefaultPaletteOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return kPalette2;
    case pf4bit:
    case pf8bit: return kPalette16;
    default: return {};
  }
}

TColorMasks DefaultMasksOf(TPixelFormat format) {
  switch (format) {
    case pf15bit: return {0x7C00, 0x03E0, 0x001F};
    case pf16bit: return {0xF800, 0x07E0, 0x001F};
    case pf32bit:
    case pfCustom: return {0x00FF0000, 0x0000FF00, 0x000000FF};
    default: return {};
  }
}

std::uint64_t StrideOf(std::uint64_t width, int bitsPerPixel) {
  // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, 12 bytes. The 64-bit arithmetic keeps the product from overflowing for any int width.
  return (width * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

// Extracts one colour field and scales it to 0..255, rounding down. With mask 0x7C00 the shift is
// 10 and max is 31, so a field of 16 gives 16 * 255 / 31 = 131. A zero mask must leave early,
// since max would be 0 and the division undefined.
std::uint8_t Channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  const std::uint64_t v = (value & mask) >> shift;
  return static_cast<std::uint8_t>(v * 255 / max);
}

// Inverse of Channel, rounding to nearest so that a decoded field returns to its old value: 131
// with a 5-bit mask gives (131 * 31 + 127) / 255 = 16. The shift binds tighter than the &, so the
// mask is applied to the shifted result.
std::uint32_t Unchannel(std::uint8_t c, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  return static_cast<std::uint32_t>((c * max + 127) / 255) << shift & mask;
}

std::uint32_t ToRgb32(const tagPALETTEENTRY& e) {
  return 0xFF000000u | (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
}

// Index `index` at pixel x of a packed row.
void PutIndex(std::uint8_t* row, int bitsPerPixel, int x, unsigned index) {
  switch (bitsPerPixel) {
    case 1: {
      // The leftmost pixel is the highest bit: x = 10 lands in byte 1 under bit 0x20. Only that
      // bit changes, so neighbouring pixels survive.
      const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>(index & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      std::uint8_t& b = row[x >> 1];
      // Even pixels take the high half of the byte, odd pixels the low half; the other half is
      // kept.
      b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F))
                  : static_cast<std::uint8_t>((b & 0x0F) | ((index & 0x0F) << 4));
      break;
    }
    default: row[x] = static_cast<std::uint8_t>(index); break;
  }
}

// Stores colour (r, g, b) at pixel x of a row in the layout of `d`.
void PutColour(TBitmap::Data& d, std::uint8_t* row, int x, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  switch (d.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
      // Searches the whole palette for every call, which is why SetPixel caches its last result
      // and FillWhite encodes only one row.
      PutIndex(row, d.bitsPerPixel, x, static_cast<unsigned>(NearestPaletteIndex(d.palette, r, g, b)));
      break;
    case 16: {
      const std::uint32_t v = Unchannel(r, d.masks.red) | Unchannel(g, d.masks.green) | Unchannel(b, d.masks.blue);
      row[2 * x] = static_cast<std::uint8_t>(v);
      row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      break;
    }
    case 32: {
      const std::uint32_t v = Unchannel(r, d.masks.red) | Unchannel(g, d.masks.green) | Unchannel(b, d.masks.blue);
      std::memcpy(row + 4 * static_cast<std::size_t>(x), &v, 4);  // little-endian host
      break;
    }
    default:
      // 24-bit pixels are stored blue first, as in tagRGBTRIPLE.
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
      break;
  }
}

// Fills every pixel of every row with white and the padding with 0.
void FillWhite(TBitmap::Data& d) {
  if (!d.pixels) return;
  std::uint8_t* first = d.pixels.get();
  // Clears the padding as well, since PutColour writes only the pixels. The finished first row is
  // then copied to all the others.
  std::memset(first, 0, d.stride);
  for (int x = 0; x < d.width; ++x) PutColour(d, first, x, 255, 255, 255);
  for (int y = 1; y < d.height; ++y) std::memcpy(first + d.stride * static_cast<std::size_t>(y), first, d.stride);
}

using PixelBuffer = std::unique_ptr<std::uint8_t[], TBitmap::Data::FreePixels>;

// Blocks of 2 MiB and more are mapped on 2 MiB boundaries and asked for transparent huge pages.
// The first touch of fresh memory dominates the cost of loading, sizing and copying large
// pictures (about 10 us per 4 KiB page here); huge pages make it some 40 times cheaper. Under
// AddressSanitizer every block comes from the heap, where overruns are caught.
#if defined(MADV_HUGEPAGE)
#define TARNWICK_MAP_LARGE_BLOCKS 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#undef TARNWICK_MAP_LARGE_BLOCKS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef TARNWICK_MAP_LARGE_BLOCKS
#endif
#endif

// A zeroed block of `bytes` bytes. Throws std::bad_alloc.
PixelBuffer NewPixelBlock(std::size_t bytes) {
#ifdef TARNWICK_MAP_LARGE_BLOCKS
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes >= kHugePage) {
    // Rounds up to whole huge pages, then maps one page extra so that an aligned start must exist
    // inside the range. A 5 MiB request gives a length of 6 MiB and a mapping of 8 MiB.
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      const auto address = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
      const std::size_t head = aligned - address;
      // Trims the mapping to the aligned part. If the start is 0.5 MiB short of a boundary, 0.5
      // MiB goes at the front and 1.5 MiB at the back. The head can be 0, which munmap rejects as
      // a length; the tail cannot, because head is less than one huge page.
      if (head > 0) ::munmap(raw, head);
      ::munmap(reinterpret_cast<void*>(aligned + length), kHugePage - head);
      ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a hint: failure is harmless
      return PixelBuffer(reinterpret_cast<std::uint8_t*>(aligned), TBitmap::Data::FreePixels{length});
    }
  }
#endif
  // Serves small blocks, and large ones when the mapping failed. It must stay calloc: callers rely
  // on zeroed rows, and the default FreePixels releases with free.
  auto* p = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (p == nullptr) throw std::bad_alloc();
  return PixelBuffer(p);
}

// Zeroed rows for a width x height picture; throws EImageError(TooLarge) past kMaxPixelBytes.
PixelBuffer AllocatePixels(int width, int height, int bitsPerPixel, std::size_t& stride) {
  // Must precede the casts to unsigned, which would turn a negative size into a huge one.
  if (width < 0 || height < 0) throw EImageError::TooLarge();
  const std::uint64_t s = StrideOf(static_cast<std::uint64_t>(width), bitsPerPixel);
  // An empty picture has a stride but no block, so a null pixels pointer means there are no rows.
  // Leaving here also keeps height 0 out of the division below.
  if (width == 0 || height == 0) {
    stride = static_cast<std::size_t>(s);
    return nullptr;
  }
  // Dividing the limit instead of multiplying the size keeps the test itself from overflowing.
  if (s > kMaxPixelBytes / static_cast<std::uint64_t>(height)) throw EImageError::TooLarge();
  stride = static_cast<std::size_t>(s);
  return NewPixelBlock(static_cast<std::size_t>(s * static_cast<std::uint64_t>(height)));
}

// A Data with the size, format, palette and masks of `from`, and no pixels.
std::shared_ptr<TBitmap::Data> CopyWithoutPixels(const TBitmap::Data& from) {
  // The colour cache is not carried over, so the copy starts with the value that matches no
  // colour. The caller has to supply pixels that fit the copied size and stride.
  auto copy = std::make_shared<TBitmap::Data>();
  copy->width = from.width;
  copy->height = from.height;
  copy->format = from.format;
  copy->bitsPerPixel = from.bitsPerPixel;
  copy->palette = from.palette;
  copy->masks = from.masks;
  copy->stride = from.stride;
  copy->allWhite = from.allWhite;
  return copy;
}

}  // namespace

const TPaletteEntries& DefaultPalette2() { return kPalette2; }
const TPaletteEntries& SystemPalette16() { return kPalette16; }

unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, tagPALETTEENTRY* entries) {
  // Checking start first keeps size() - start from wrapping around. With 16 entries, start 12 and
  // count 10 copy 4.
  if (palette == nullptr || start >= palette->size()) return 0;
  const auto n = static_cast<unsigned>(std::min<std::size_t>(count, palette->size() - start));
  std::copy_n(palette->begin() + start, n, entries);
  return n;
}

int NearestPaletteIndex(std::span<const tagPALETTEENTRY> palette, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  int best = 0;
  // Larger than any real distance, which is at most 3 * 255 * 255 = 195075, so the first entry is
  // always taken. The strict comparison below then keeps the lowest index on a tie.
  int bestDistance = 0x7FFFFFFF;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = r - palette[i].peRed;
    const int dg = g - palette[i].peGreen;
    const int db = b - palette[i].peBlue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
      if (distance == 0) break;
    }
  }
  return best;
}

TBitmap::TBitmap() : data_(std::make_shared<Data>()) {}

int TBitmap::Width() const { return data_->width; }
int TBitmap::Height() const { return data_->height; }
TPixelFormat TBitmap::PixelFormat() const { return data_->format; }
std::size_t TBitmap::Stride() const { return data_->stride; }
int TBitmap::BitsPerPixel() const { return data_->bitsPerPixel; }
// Points into the shared Data, so a call that replaces data_ leaves an earlier handle referring to
// the old block.
HPALETTE TBitmap::Palette() const { return data_->palette.empty() ? nullptr : &data_->palette; }
const TColorMasks& TBitmap::Masks() const { return data_->masks; }

// Gives this bitmap sole ownership of its data before a write. The use count is a reliable test
// only because bitmaps stay on one thread. data_ is replaced last, so a failed allocation leaves
// the bitmap as it was.
void TBitmap::Detach() {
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
  if (width == data_->width && height == data_->height) return;
  std::size_t stride = 0;
  // Allocated before anything is changed, so a size that is refused leaves the old picture intact.
  auto pixels = AllocatePixels(width, height, data_->bitsPerPixel, stride);
  // The old pixels are dropped: a shared bitmap gets new data without copying them first.
  if (data_.use_count() != 1) data_ = CopyWithoutPixels(*data_);
  data_->width = width;
  data_->height = height;
  data_->stride = stride;
  data_->pixels = std::move(pixels);
  FillWhite(*data_);
  data_->allWhite = true;
}

// On a 0 x 0 bitmap, SetWidth(100) records only the width and stride; the rows are allocated by
// the SetHeight that follows.
void TBitmap::SetWidth(int width) { SetSize(width, data_->height); }
void TBitmap::SetHeight(int height) { SetSize(data_->width, height); }

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == data_->format) return;
  auto next = std::make_shared<Data>();
  Data& d = *next;
  d.width = data_->width;
  d.height = data_->height;
  d.format = format;
  d.bitsPerPixel = NaturalBitsPerPixel(format);
  d.palette = DefaultPaletteOf(format);
  d.masks = DefaultMasksOf(format);
  // May throw, so it runs while this bitmap still holds its old data.
  d.pixels = AllocatePixels(d.width, d.height, d.bitsPerPixel, d.stride);
  // Keeps the old data alive as the source for RenderRowRgb32 while the new rows are filled. If
  // other copies share that data, they keep it unchanged.
  const TBitmap old = std::exchange(*this, TBitmap());
  data_ = std::move(next);
  if (!d.pixels) return;
  if (old.data_->allWhite) {
    FillWhite(d);
    return;
  }
  // The new Data starts with the flag set, so it has to be cleared before real colours are stored.
  d.allWhite = false;
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(d.width));
  for (int y = 0; y < d.height; ++y) {
    RenderRowRgb32(old, y, colours.data());
    std::uint8_t* row = d.pixels.get() + d.stride * static_cast<std::size_t>(y);
    for (int x = 0; x < d.width; ++x) {
      const std::uint32_t c = colours[static_cast<std::size_t>(x)];
      PutColour(d, row, x, static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                static_cast<std::uint8_t>(c));
    }
  }
}

std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= data_->height || !data_->pixels) throw EImageError::ScanLineRange();
  // Must come before the pointer is taken, because it may move the pixels to a new block. A copy
  // of the bitmap made later shares that block again, so fetch the row anew before writing after a
  // copy.
  Detach();
  // The caller may write anything through the pointer, so the flag is given up even if nothing
  // changes.
  data_->allWhite = false;
  return data_->pixels.get() + data_->stride * static_cast<std::size_t>(y);
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= data_->height || !data_->pixels) throw EImageError::ScanLineRange();
  return data_->pixels.get() + data_->stride * static_cast<std::size_t>(y);
}

// Stored indices stay as they are; only the colours they stand for change.
void TBitmap::SetPaletteEntries(TPaletteEntries entries) {
  Detach();
  data_->palette = std::move(entries);
  // The cached index belongs to the old table and could name a different colour in the new one.
  data_->lastColour = 0xFFFFFFFF;
  data_->allWhite = false;
}

TBitmap TBitmap::MakeForDecoding(int width, int height, int bitsPerPixel, TPixelFormat format,
                                 TPaletteEntries palette, TColorMasks masks) {
  TBitmap b;
  Data& d = *b.data_;
  d.pixels = AllocatePixels(width, height, bitsPerPixel, d.stride);
  d.width = width;
  d.height = height;
  d.format = format;
  d.bitsPerPixel = bitsPerPixel;
  d.palette = std::move(palette);
  d.masks = masks;
  // Zero rows are not white: they mean index 0 or black. Leaving the flag set would make a later
  // SetPixelFormat discard the decoded picture and fill with white.
  d.allWhite = false;
  return b;
}

void TCanvas::SetPixel(int x, int y, TColor colour) {
  TBitmap::Data& before = *owner_->data_;
  // Tested before ScanLine, which would throw for a bad y and would detach shared pixels for
  // nothing.
  if (x < 0 || y < 0 || x >= before.width || y >= before.height) return;
  std::uint8_t* row = owner_->ScanLine(y);
  // Fetched again because ScanLine may have detached: before can now refer to the block that other
  // copies still use.
  TBitmap::Data& d = *owner_->data_;
  const auto r = static_cast<std::uint8_t>(colour);
  const auto g = static_cast<std::uint8_t>(colour >> 8);
  const auto b = static_cast<std::uint8_t>(colour >> 16);
  if (d.bitsPerPixel <= 8) {
    // The top byte of the colour is ignored on both sides, so a real colour never equals the
    // initial 0xFFFFFFFF and the first call always searches.
    if ((colour & 0xFFFFFF) != d.lastColour) {
      d.lastColour = colour & 0xFFFFFF;
      d.lastIndex = NearestPaletteIndex(d.palette, r, g, b);
    }
    PutIndex(row, d.bitsPerPixel, x, static_cast<unsigned>(d.lastIndex));
    return;
  }
  PutColour(d, row, x, r, g, b);
}

void RenderRowRgb32(const TBitmap& bitmap, int y, std::uint32_t* out) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  const int w = bitmap.Width();
  const int bpp = bitmap.BitsPerPixel();
  if (bpp <= 8) {
    // Has an entry for every value a byte can hold, so the pixel loop needs no range check however
    // short the palette is.
    std::uint32_t lut[256];
    std::fill_n(lut, 256, 0xFF000000u);
    if (HPALETTE p = bitmap.Palette()) {
      for (std::size_t i = 0; i < std::min<std::size_t>(p->size(), 256); ++i) lut[i] = ToRgb32((*p)[i]);
    }
    for (int x = 0; x < w; ++x) {
      unsigned index = 0;
      // Mirrors PutIndex: pixel 10 is read from byte 1 shifted right by 5.
      if (bpp == 1) index = (row[x >> 3] >> (7 - (x & 7))) & 1u;
      else if (bpp == 4) index = (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
      else index = row[x];
      out[x] = lut[index];
    }
    return;
  }
  if (bpp == 24) {
    for (int x = 0; x < w; ++x, row += 3) {
      out[x] = 0xFF000000u | (std::uint32_t{row[2]} << 16) | (std::uint32_t{row[1]} << 8) | row[0];
    }
    return;
  }
  const TColorMasks& m = bitmap.Masks();
  for (int x = 0; x < w; ++x) {
    std::uint32_t v = 0;
    if (bpp == 16) {
      v = row[2 * x] | (std::uint32_t{row[2 * x + 1]} << 8);
    } else {
      std::memcpy(&v, row + 4 * static_cast<std::size_t>(x), 4);
    }
    // Bits outside the three masks, such as a stored alpha, are dropped, and the result is always
    // opaque.
    out[x] = 0xFF000000u | (std::uint32_t{Channel(v, m.red)} << 16) | (std::uint32_t{Channel(v, m.green)} << 8) |
             Channel(v, m.blue);
  }
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code form reports failure without throwing, so a path whose status cannot be read
  // counts as not existing.
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

TBitmap& TPicture::Bitmap() {
  // Asking for the bitmap creates it, so HasBitmap() is true afterwards even if the picture is
  // still 0 x 0. The reference stays good until SetBitmap replaces the object.
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  return *bitmap_;
}

}  // namespace tarnwick
