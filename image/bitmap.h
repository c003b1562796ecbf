// The raster image model: pixel formats, palettes, row views and the bitmap value type.
// Qt-free; used from one thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace tarnwick {

// Order matters: it is the order of the platform's enumeration.
enum TPixelFormat : std::uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};

// True for the three formats the program converts and exports.
constexpr bool IsSupportedFormat(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf24bit; }

// The words the program shows for a pixel format: "1 bit per pixel", "4 bits per pixel",
// "24 bits per pixel", and "not supported" for every other one.
constexpr const char* PixelFormatWords(TPixelFormat f) {
  switch (f) {
    case pf1bit: return "1 bit per pixel";
    case pf4bit: return "4 bits per pixel";
    case pf24bit: return "24 bits per pixel";
    default: return "not supported";
  }
}

// $00BBGGRR: red in bits 7..0, green in 15..8, blue in 23..16.
using TColor = std::uint32_t;
constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor{r} | (TColor{g} << 8) | (TColor{b} << 16);
}

// One 24 bpp pixel as stored in a row.
struct tagRGBTRIPLE {
  std::uint8_t rgbtBlue;
  std::uint8_t rgbtGreen;
  std::uint8_t rgbtRed;
};
static_assert(sizeof(tagRGBTRIPLE) == 3);

// Row views: a 24 bpp row is read as triples, a 1 or 4 bpp row as bytes; neither is bounded.
using pRGBArray = tagRGBTRIPLE*;
using pByteArray = std::uint8_t*;

struct tagPALETTEENTRY {
  std::uint8_t peRed;
  std::uint8_t peGreen;
  std::uint8_t peBlue;
  std::uint8_t peFlags;
  friend bool operator==(const tagPALETTEENTRY&, const tagPALETTEENTRY&) = default;
};

struct TMaxLogPalette {
  std::uint16_t palVersion;
  std::uint16_t palNumEntries;
  std::array<tagPALETTEENTRY, 256> palPalEntry;
};

using TPaletteEntries = std::vector<tagPALETTEENTRY>;

// A palette handle: the bitmap's colour table, or nullptr ("0") when it has none. It stays valid
// while the bitmap it came from is neither changed nor released.
using HPALETTE = const TPaletteEntries*;

// The default 2-colour palette: black, white.
const TPaletteEntries& DefaultPalette2();
// The default 16-colour palette (SystemPalette16): black, maroon, ... , white.
const TPaletteEntries& SystemPalette16();

// Copies entries start .. start+n-1 of `palette` into `entries` and returns n, the number of
// entries the palette has from `start` on, at most `count`. Records beyond n are not touched.
// A null palette copies nothing and returns 0.
unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, tagPALETTEENTRY* entries);

// Nearest-colour rule: the index of the entry nearest to (r, g, b) by squared RGB distance;
// among equally near entries the lowest index wins, so a colour the palette holds is stored as
// the first entry holding it. An empty palette gives 0.
int NearestPaletteIndex(std::span<const tagPALETTEENTRY> palette, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b);

// Bit-field masks of a 16 or 32 bpp picture (compression 3), kept for display.
struct TColorMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
};

class TBitmap;

// The drawing surface of a bitmap, through which single pixels are set.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& owner) : owner_(&owner) {}
  // Pixels[x, y] := colour. A 24 bpp pixel takes the colour; an indexed pixel takes the index the
  // nearest-colour rule gives in the bitmap's palette (the palette never changes). x and y must lie
  // inside the bitmap; outside they are ignored.
  void SetPixel(int x, int y, TColor colour);

 private:
  TBitmap* owner_;
};

// A picture: width, height, pixel format, palette and rows of packed pixels, top row first, each
// row Stride() bytes with zero padding. A value type: copies are independent (pixels are shared
// until one side writes).
class TBitmap {
 public:
  TBitmap();  // 0 x 0, pfDevice, no palette

  int Width() const;
  int Height() const;
  // Sizes only new/empty bitmaps in practice: the pixels become white (the nearest-colour index of
  // white for indexed formats), padding 0. Throws EImageError(TooLarge) past the size limit and on
  // negative values.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const;
  // Same format: no-op. Otherwise the default palette of the new format (none for pf24bit); pixels
  // keep their colour as nearly as the new format allows.
  void SetPixelFormat(TPixelFormat format);

  // Row y, row 0 the top one; throws EImageError(ScanLineRange) unless 0 <= y < Height().
  // The non-const form makes the pixels this bitmap's own before handing them out.
  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;

  // Bytes per row: ((Width * bits per pixel + 31) div 32) * 4.
  std::size_t Stride() const;
  // Bits per pixel of the rows as held (1, 4, 8, 16, 24 or 32).
  int BitsPerPixel() const;

  TCanvas Canvas() { return TCanvas(*this); }

  // The palette handle, nullptr when the bitmap has none.
  HPALETTE Palette() const;
  // Replaces the colour table (readers and tests); an empty table means "no palette".
  void SetPaletteEntries(TPaletteEntries entries);

  const TColorMasks& Masks() const;

  void Assign(const TBitmap& source) { *this = source; }

  // Reads a BMP file (see DecodeBmp, DecodeBmpFile); on failure throws EImageError and leaves this
  // bitmap as it was: CannotOpen (a folder too), StreamRead (also for anything that is not a
  // regular file: a pipe, a device), InvalidBitmap, TooLarge.
  void LoadFromFile(const std::filesystem::path& path);
  // Writes a BMP file (the bytes of EncodeBmp) through FileOutput: an existing file is replaced
  // only once the new one is complete. Throws EImageError: CannotCreate, CannotWrite, CannotClose.
  void SaveToFile(const std::filesystem::path& path) const;

  // Used by the BMP reader to build a picture whose rows it fills itself (rows start as zero bytes).
  // Throws EImageError(TooLarge) past kMaxPixelBytes.
  // bitsPerPixel is the layout of the rows; format is what PixelFormat() then reports.
  static TBitmap MakeForDecoding(int width, int height, int bitsPerPixel, TPixelFormat format,
                                 TPaletteEntries palette, TColorMasks masks);

  struct Data;

 private:
  void Detach();
  std::shared_ptr<Data> data_;
  friend class TCanvas;
};

// Row y of any loaded or built picture as 0xFFRRGGBB words (Qt's RGB32 layout), Width() of them:
// indexed pixels through their palette (an index past the palette shows black), 15/16/32 bpp and
// masks decoded, run-length pictures as decoded. Throws EImageError(ScanLineRange) for a bad y.
void RenderRowRgb32(const TBitmap& bitmap, int y, std::uint32_t* out);

// True when the path names an existing file that is not a folder (links followed): what may be
// loaded as a picture, or is replaced only after asking.
bool FileExists(const std::filesystem::path& path);

// A preview box's picture: holds at most one bitmap, created empty on first read.
class TPicture {
 public:
  TBitmap& Bitmap();
  void SetBitmap(const TBitmap& bitmap) { bitmap_ = std::make_unique<TBitmap>(bitmap); }
  bool HasBitmap() const { return bitmap_ != nullptr; }
  int Width() const { return bitmap_ ? bitmap_->Width() : 0; }
  int Height() const { return bitmap_ ? bitmap_->Height() : 0; }

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

}  // namespace tarnwick
