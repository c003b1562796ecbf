#include "export/display_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "picture/grey_level.h"
#include "picture/simd.h"
#include "picture/packed_pixels.h"

#if defined(TARNWICK_SSE2_PATHS)
#include <emmintrin.h>
#endif

namespace tarnwick::exporting {

namespace {

struct NamedLayout {
  std::string_view name;
  DisplayLayout layout;
};

constexpr std::array kNamedLayouts = {
    NamedLayout{"rows", DisplayLayout::Rows},     NamedLayout{"rows-lsb", DisplayLayout::RowsLsb},
    NamedLayout{"pages", DisplayLayout::Pages},   NamedLayout{"rgb565", DisplayLayout::Rgb565},
    NamedLayout{"rgb565-swapped", DisplayLayout::Rgb565Swapped}, NamedLayout{"grey4", DisplayLayout::Grey4},
    NamedLayout{"grey8", DisplayLayout::Grey8},
};

// The grey layouts take the average rule, --grey's default, unless told otherwise.
unsigned Grey(const tagPALETTEENTRY& c, GreyRule rule = GreyRule::Average) {
  return static_cast<unsigned>(GreyOf(rule, c.peRed, c.peGreen, c.peBlue));
}

// The parts of an RGB565 value that each channel gives: three lookups of the pixel's bytes cost less
// than shifting and masking them out of a word (about half the time over a large picture).
struct Rgb565Parts {
  std::array<std::uint16_t, 256> red, green, blue;
};
constexpr Rgb565Parts kRgb565Parts = [] {
  Rgb565Parts parts{};
  for (unsigned v = 0; v < 256; ++v) {
    parts.red[v] = static_cast<std::uint16_t>((v & 0xF8) << 8);
    parts.green[v] = static_cast<std::uint16_t>((v & 0xFC) << 3);
    parts.blue[v] = static_cast<std::uint16_t>(v >> 3);
  }
  return parts;
}();

// The RGB565 value of the pixel whose blue, green and red bytes start at `p`.
std::uint32_t Rgb565At(const std::uint8_t* p) {
  return std::uint32_t{kRgb565Parts.red[p[2]]} | kRgb565Parts.green[p[1]] | kRgb565Parts.blue[p[0]];
}

// The grey level of every sum R + G + B (the average rule depends on the sum alone).
constexpr std::array<std::uint8_t, 766> kGreys = [] {
  std::array<std::uint8_t, 766> greys{};
  for (int sum = 0; sum < static_cast<int>(greys.size()); ++sum) {
    greys[static_cast<std::size_t>(sum)] = static_cast<std::uint8_t>(GreyOf<GreyRule::Average>(sum, 0, 0));
  }
  return greys;
}();

std::uint32_t GreyAt(const std::uint8_t* p) { return kGreys[unsigned{p[0]} + p[1] + p[2]]; }
// The luma of the pixel whose blue, green and red bytes start at `p`.
std::uint32_t LumaAt(const std::uint8_t* p) { return static_cast<std::uint32_t>(GreyOf<GreyRule::Luma>(p[2], p[1], p[0])); }
// The grey4 level: the grey's high 4 bits.
std::uint32_t GreyLevelAt(const std::uint8_t* p) { return GreyAt(p) >> 4; }

// Every byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
  std::array<std::uint8_t, 256> reversed{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned j = 0; j < 8; ++j) reversed[b] |= static_cast<std::uint8_t>((b >> j & 1u) << (7 - j));
  }
  return reversed;
}();

// Every byte of a 1 bpp row spread over eight bytes, byte j holding the byte's pixel j (bit 7 - j)
// in its lowest bit: a row's 8 column bytes of a page at once.
constexpr std::array<std::uint64_t, 256> kSpreadBits = [] {
  std::array<std::uint64_t, 256> spread{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned j = 0; j < 8; ++j) spread[b] |= std::uint64_t{b >> (7 - j) & 1u} << (8 * j);
  }
  return spread;
}();

// The 8 page bytes of column byte `b` of a page's `rows` rows, as a word whose byte j is column j.
std::uint64_t PageColumns(const std::array<const std::uint8_t*, 8>& row, std::size_t rows, std::size_t b) {
  std::uint64_t columns = 0;
  for (std::size_t k = 0; k < rows; ++k) columns |= kSpreadBits[row[k][b]] << k;
  return columns;
}

// A 16-bit value with its two bytes exchanged.
std::uint32_t Swapped16(std::uint32_t v) { return (v & 0xFFu) << 8 | v >> 8; }

#if defined(TARNWICK_SSE2_PATHS)
// The page bytes of 16 row bytes (128 columns) of 8 rows, from column byte `b`: the rows' bytes
// gathered a column byte at a time, rows 7 to 0 in its bytes 0 to 7, then each such 8 x 8 bit block
// flipped about its anti-diagonal, which puts the column of pixel j (bit 7 - j of every row byte)
// into byte j, the top row in the LSB. Two blocks a register: a fraction of the work of spreading
// every row byte on its own.
void PutPageColumns128(const std::array<const std::uint8_t*, 8>& row, std::size_t b, std::uint8_t* out) {
  const auto load = [&](std::size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[k] + b)); };
  const __m128i r7 = load(7), r6 = load(6), r5 = load(5), r4 = load(4);
  const __m128i r3 = load(3), r2 = load(2), r1 = load(1), r0 = load(0);
  // Pairs of rows, then fours, then eights, byte by byte of the same column byte.
  const __m128i a0 = _mm_unpacklo_epi8(r7, r6), a1 = _mm_unpackhi_epi8(r7, r6);
  const __m128i a2 = _mm_unpacklo_epi8(r5, r4), a3 = _mm_unpackhi_epi8(r5, r4);
  const __m128i a4 = _mm_unpacklo_epi8(r3, r2), a5 = _mm_unpackhi_epi8(r3, r2);
  const __m128i a6 = _mm_unpacklo_epi8(r1, r0), a7 = _mm_unpackhi_epi8(r1, r0);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a2), b1 = _mm_unpackhi_epi16(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi16(a1, a3), b3 = _mm_unpackhi_epi16(a1, a3);
  const __m128i c0 = _mm_unpacklo_epi16(a4, a6), c1 = _mm_unpackhi_epi16(a4, a6);
  const __m128i c2 = _mm_unpacklo_epi16(a5, a7), c3 = _mm_unpackhi_epi16(a5, a7);
  const __m128i blocks[8] = {_mm_unpacklo_epi32(b0, c0), _mm_unpackhi_epi32(b0, c0), _mm_unpacklo_epi32(b1, c1),
                             _mm_unpackhi_epi32(b1, c1), _mm_unpacklo_epi32(b2, c2), _mm_unpackhi_epi32(b2, c2),
                             _mm_unpacklo_epi32(b3, c3), _mm_unpackhi_epi32(b3, c3)};
  const __m128i k1 = _mm_set1_epi64x(static_cast<long long>(0xAA00AA00AA00AA00u));
  const __m128i k2 = _mm_set1_epi64x(static_cast<long long>(0xCCCC0000CCCC0000u));
  const __m128i k4 = _mm_set1_epi64x(static_cast<long long>(0xF0F0F0F00F0F0F0Fu));
  for (std::size_t m = 0; m < 8; ++m) {
    __m128i x = blocks[m];
    __m128i t = _mm_xor_si128(x, _mm_slli_epi64(x, 36));
    x = _mm_xor_si128(x, _mm_and_si128(k4, _mm_xor_si128(t, _mm_srli_epi64(x, 36))));
    t = _mm_and_si128(k2, _mm_xor_si128(x, _mm_slli_epi64(x, 18)));
    x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_srli_epi64(t, 18)));
    t = _mm_and_si128(k1, _mm_xor_si128(x, _mm_slli_epi64(x, 9)));
    x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_srli_epi64(t, 9)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * m), x);
  }
}

// The blue, green and red bytes of 16 pixels of a 24 bpp row, each channel in its own register:
// three loads and rounds of interleaving, a few operations a pixel where byte loads take three.
struct Channels16 {
  __m128i blue, green, red;
};
// Always inlined: called, it hands its three registers back through memory, which costs more
// than the splitting itself.
[[gnu::always_inline]] inline Channels16 LoadChannels16(const std::uint8_t* p) {
  const auto high = [](__m128i v) { return _mm_unpackhi_epi64(v, v); };
  // Each round interleaves the bytes 8 apart; after four rounds every third byte stands together.
  const auto round = [&high](const Channels16& t) {
    return Channels16{_mm_unpacklo_epi8(t.blue, high(t.green)), _mm_unpacklo_epi8(high(t.blue), t.red),
                      _mm_unpacklo_epi8(t.green, high(t.red))};
  };
  const Channels16 loaded = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
  return round(round(round(round(loaded))));
}

void Store16(std::uint8_t* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

// 16 bytes with their bits in the opposite order: nibbles, then pairs, then single bits exchanged.
// The 16-bit shifts carry bits across the bytes; the masks clear them.
void PutReversedBits16(const std::uint8_t* p, std::uint8_t* out) {
  const auto exchange = [](__m128i v, int shift, int high) {
    const __m128i up = _mm_and_si128(_mm_slli_epi16(v, shift), _mm_set1_epi8(static_cast<char>(high)));
    const __m128i down = _mm_and_si128(_mm_srli_epi16(v, shift), _mm_set1_epi8(static_cast<char>(~high)));
    return _mm_or_si128(up, down);
  };
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  Store16(out, exchange(exchange(exchange(v, 4, 0xF0), 2, 0xCC), 1, 0xAA));
}

// The rows layout's words 0xBBGGRRFF of 16 pixels, low byte first: FF, red, green, blue.
void PutPixelWords16(const std::uint8_t* p, std::uint8_t* out) {
  const Channels16 c = LoadChannels16(p);
  const __m128i opaque = _mm_set1_epi8(-1);
  const __m128i alphaRed[] = {_mm_unpacklo_epi8(opaque, c.red), _mm_unpackhi_epi8(opaque, c.red)};
  const __m128i greenBlue[] = {_mm_unpacklo_epi8(c.green, c.blue), _mm_unpackhi_epi8(c.green, c.blue)};
  for (int h = 0; h < 2; ++h) {
    Store16(out + 32 * h, _mm_unpacklo_epi16(alphaRed[h], greenBlue[h]));
    Store16(out + 32 * h + 16, _mm_unpackhi_epi16(alphaRed[h], greenBlue[h]));
  }
}

// The RGB565 values of 16 pixels, low byte first or, swapped, high byte first. The 16-bit shifts
// carry bits across the bytes; the masks clear them.
void PutRgb565s16(const std::uint8_t* p, std::uint8_t* out, bool swapped) {
  const Channels16 c = LoadChannels16(p);
  const auto mask = [](__m128i v, int bits) { return _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(bits))); };
  const __m128i high = _mm_or_si128(mask(c.red, 0xF8), mask(_mm_srli_epi16(c.green, 5), 0x07));
  const __m128i low = _mm_or_si128(mask(_mm_slli_epi16(c.green, 3), 0xE0), mask(_mm_srli_epi16(c.blue, 3), 0x1F));
  const __m128i first = swapped ? high : low;
  const __m128i second = swapped ? low : high;
  Store16(out, _mm_unpacklo_epi8(first, second));
  Store16(out + 16, _mm_unpackhi_epi8(first, second));
}

// The grey4 bytes of 16 pixels: each sum R + G + B in 16 bits, its level (sum div 48) as
// (sum * 1366) >> 16, which is exact for every sum up to 765, and each pair's two levels joined.
__m128i GreyLevelPairs(__m128i blue, __m128i green, __m128i red) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(blue, green), red);
  const __m128i levels = _mm_mulhi_epu16(sum, _mm_set1_epi16(1366));
  // Each 32-bit lane holds a pair, the left pixel's level in its low half.
  const __m128i pairs = _mm_or_si128(_mm_slli_epi32(levels, 4), _mm_srli_epi32(levels, 16));
  return _mm_and_si128(pairs, _mm_set1_epi32(0xFF));
}

void PutGreyLevels16(const std::uint8_t* p, std::uint8_t* out) {
  const Channels16 c = LoadChannels16(p);
  const __m128i zero = _mm_setzero_si128();
  const __m128i left = GreyLevelPairs(_mm_unpacklo_epi8(c.blue, zero), _mm_unpacklo_epi8(c.green, zero),
                                      _mm_unpacklo_epi8(c.red, zero));
  const __m128i right = GreyLevelPairs(_mm_unpackhi_epi8(c.blue, zero), _mm_unpackhi_epi8(c.green, zero),
                                       _mm_unpackhi_epi8(c.red, zero));
  const __m128i words = _mm_packs_epi32(left, right);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}
#endif

// Written out byte by byte, so that the compiler makes one store of each value.
void PutLittleEndian16(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLittleEndian64(std::uint8_t* out, std::uint64_t v) {
  for (unsigned k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

std::optional<DisplayLayout> LayoutNamed(std::string_view name) {
  for (const NamedLayout& n : kNamedLayouts) {
    if (n.name == name) return n.layout;
  }
  return std::nullopt;
}

std::string_view LayoutName(DisplayLayout layout) {
  for (const NamedLayout& n : kNamedLayouts) {
    if (n.layout == layout) return n.name;
  }
  return "rows";
}

std::string LayoutNames() {
  std::string names;
  for (const NamedLayout& n : kNamedLayouts) {
    if (!names.empty()) names += ", ";
    names += n.name;
  }
  return names;
}

std::optional<std::string> LayoutProblem(DisplayLayout layout, TPixelFormat format) {
  const std::optional<Depth> depth = DepthOfFormat(format);
  if (!depth) return std::string(LayoutName(layout)) + " needs a 1, 4 or 24 bpp picture";
  if ((layout == DisplayLayout::RowsLsb || layout == DisplayLayout::Pages) && *depth != Depth::One) {
    return std::string(LayoutName(layout)) + " needs a 1 bpp picture; this one is " +
           std::to_string(BitsPerPixelOf(*depth)) +
           " bpp (convert it with --mono)";
  }
  return std::nullopt;
}

unsigned PaddingBit(Padding padding, OneIs oneIs) {
  switch (padding) {
    case Padding::Zeros: return 0;
    case Padding::White: return oneIs == OneIs::White ? 1 : 0;
    case Padding::Black: return oneIs == OneIs::Black ? 1 : 0;
  }
  return 0;
}

OneBitColours OneBitColoursOf(const TBitmap& picture) { return OneBitColoursOf(picture.Palette()); }

OneBitColours OneBitColoursOf(const TPaletteEntries* palette) {
  OneBitColours c{{0, 0, 0, 0}, {255, 255, 255, 0}, true};
  if (palette != nullptr) {
    const TPaletteEntries colours = IndexColours(palette, 2);
    c.zero = colours[0];
    c.one = colours[1];
  }
  c.oneIsWhite = Grey(c.one) >= Grey(c.zero);
  return c;
}

TBitmap WithOneAs(const TBitmap& picture, OneIs oneIs) {
  if (oneIs == OneIs::Stored || HeldDepth(picture) != Depth::One) return picture;
  const OneBitColours colours = OneBitColoursOf(picture);
  if (colours.oneIsWhite == (oneIs == OneIs::White)) return picture;
  TBitmap flipped = picture;
  const std::size_t rowBits = static_cast<std::size_t>(picture.Width());
  const std::size_t bytes = (rowBits + 7) / 8;
  const auto lastMask = static_cast<std::uint8_t>(rowBits % 8 == 0 ? 0xFF : 0xFF << (8 - rowBits % 8));
  for (int y = 0; y < flipped.Height() && bytes > 0; ++y) {
    std::uint8_t* row = flipped.ScanLine(y);
    for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    row[bytes - 1] &= lastMask;
  }
  flipped.SetPaletteEntries({colours.one, colours.zero});
  return flipped;
}

LaidOutPicture::LaidOutPicture(PixelRows picture, DisplayLayout layout, unsigned paddingBit, GreyRule grey)
    : picture_(std::move(picture)), layout_(layout), grey_(grey) {
  if (const std::optional<std::string> problem = LayoutProblem(layout, picture_.PixelFormat())) {
    throw std::invalid_argument(*problem);
  }
  const std::optional<Depth> depth = HeldDepth(picture_);
  if (!depth) throw std::invalid_argument("The picture's rows are not held in the layout of its pixel format");
  bits_ = BitsPerPixelOf(*depth);
  const unsigned bits = bits_;
  padOnes_ = paddingBit != 0 && bits == 1;
  width_ = static_cast<std::size_t>(std::max(picture_.Width(), 0));
  height_ = static_cast<std::size_t>(std::max(picture_.Height(), 0));
  const std::size_t width = width_;
  lines_ = height_;
  switch (layout) {
    case DisplayLayout::Rows:
      valueBytes_ = bits == 24 ? 4 : 1;
      valuesPerLine_ = bits == 24 ? width : (width * bits + 7) / 8;
      break;
    case DisplayLayout::RowsLsb:
      valuesPerLine_ = (width + 7) / 8;
      break;
    case DisplayLayout::Pages:
      valuesPerLine_ = width;
      rowsPerLine_ = 8;
      lines_ = (height_ + 7) / 8;
      break;
    case DisplayLayout::Rgb565:
    case DisplayLayout::Rgb565Swapped:
      valueBytes_ = 2;
      valuesPerLine_ = width;
      break;
    case DisplayLayout::Grey4:
      valuesPerLine_ = (width + 1) / 2;
      break;
    case DisplayLayout::Grey8:
      valuesPerLine_ = width;
      break;
  }
  if (bits <= 4) {
    // Every index has a colour, as the preview shows them.
    colours_ = IndexColours(picture_.Palette(), std::size_t{1} << bits);
    if (layout == DisplayLayout::Rgb565 || layout == DisplayLayout::Rgb565Swapped || layout == DisplayLayout::Grey4 ||
        layout == DisplayLayout::Grey8) {
      // The bytes of every row byte's whole pixels, so that a line takes one copy a row byte.
      const std::size_t pixels = 8 / bits;
      const std::size_t perByte = layout == DisplayLayout::Grey4   ? pixels / 2
                                  : layout == DisplayLayout::Grey8 ? pixels
                                                                   : 2 * pixels;
      ofByte_.resize(256 * perByte);
      for (std::size_t v = 0; v < 256; ++v) {
        const auto byte = static_cast<std::uint8_t>(v);
        PutIndexedPixels(&byte, 0, pixels, ofByte_.data() + perByte * v);
      }
    }
  }
}

LaidOutPicture::Lines LaidOutPicture::Read() const { return Lines(*this, 0); }

void LaidOutPicture::LineBytes(std::size_t i, std::uint8_t* out) const { Lines(*this, i).LineBytes(i, out); }

LaidOutPicture::Lines::Lines(const LaidOutPicture& laid, std::size_t firstLine)
    : laid_(laid),
      rows_(laid.picture_.Read(static_cast<int>(std::min(laid.rowsPerLine_ * firstLine, laid.height_)),
                               static_cast<int>(laid.height_), std::max(2, static_cast<int>(laid.rowsPerLine_)))) {}

void LaidOutPicture::Lines::LineBytes(std::size_t i, std::uint8_t* out) {
  const LaidOutPicture& laid = laid_;
  // A picture 0 pixels wide has no row to read, and its lines no values.
  if (laid.valuesPerLine_ == 0) return;
  const std::size_t top = laid.rowsPerLine_ * i;
  const std::size_t rows = std::min(laid.rowsPerLine_, laid.height_ - top);
  std::array<const std::uint8_t*, 8> row{};
  for (std::size_t k = 0; k < rows; ++k) row[k] = rows_.Row(static_cast<int>(top + k));
  // Asks the processor to fetch the pixels of the next line, when they are in memory, while this
  // one is laid out: a writer that formats each line before the next would otherwise wait for
  // memory at the start of every line (the C header took twice as long).
  const std::size_t rowBytes = (laid.width_ * laid.bits_ + 7) / 8;
  for (std::size_t y = top + rows; y < std::min(top + rows + laid.rowsPerLine_, laid.height_); ++y) {
    if (const std::uint8_t* next = rows_.HeldRow(static_cast<int>(y))) {
      for (std::size_t b = 0; b < rowBytes; b += 64) __builtin_prefetch(next + b);
    }
  }
  laid.LayOut(row, rows, out);
}

void LaidOutPicture::LayOut(const std::array<const std::uint8_t*, 8>& rowsOfLine, std::size_t rows,
                            std::uint8_t* out) const {
  const unsigned bits = bits_;
  const std::size_t width = width_;
  const std::size_t count = valuesPerLine_;
  if (layout_ == DisplayLayout::Pages) {
    // Eight rows at a time: each row byte spread into the bytes of its 8 columns, shifted to its
    // row's bit. The free bits of a row's last byte land in columns past the width, never written.
    const std::array<const std::uint8_t*, 8>& row = rowsOfLine;
    const std::size_t whole = width / 8;
    std::size_t b = 0;
#if defined(TARNWICK_SSE2_PATHS)
    if (rows == 8) {
      for (; b + 16 <= whole; b += 16) PutPageColumns128(row, b, out + 8 * b);
    }
#endif
    // The bits below the picture in the last page: 0, or with padOnes_ 1 in every column byte.
    const std::uint64_t below = padOnes_ && rows < 8 ? (0xFFu << rows & 0xFFu) * 0x0101010101010101u : 0;
    for (; b < whole; ++b) PutLittleEndian64(out + 8 * b, PageColumns(row, rows, b) | below);
    if (const std::size_t rest = width % 8; rest != 0) {
      const std::uint64_t columns = PageColumns(row, rows, whole) | below;
      for (std::size_t j = 0; j < rest; ++j) out[8 * whole + j] = static_cast<std::uint8_t>(columns >> (8 * j));
    }
    return;
  }
  const std::uint8_t* const row = rowsOfLine[0];
  switch (layout_) {
    case DisplayLayout::Rows:
    case DisplayLayout::RowsLsb: {
      if (bits == 24) {
        std::size_t x = 0;
#if defined(TARNWICK_SSE2_PATHS)
        for (; x + 16 <= width; x += 16) PutPixelWords16(row + 3 * x, out + 4 * x);
#endif
        // The word 0xBBGGRRFF, low byte first.
        for (out += 4 * x; x < width; ++x, out += 4) {
          const std::uint8_t* p = row + 3 * x;
          out[0] = 0xFF;
          out[1] = p[2];
          out[2] = p[1];
          out[3] = p[0];
        }
        break;
      }
      const bool reversed = layout_ == DisplayLayout::RowsLsb;
      if (reversed) {
        std::size_t b = 0;
#if defined(TARNWICK_SSE2_PATHS)
        for (; b + 16 <= count; b += 16) PutReversedBits16(row + b, out + b);
#endif
        for (; b < count; ++b) out[b] = kReversedBits[row[b]];
      } else {
        std::memcpy(out, row, count);
      }
      if (const unsigned used = static_cast<unsigned>(width * bits % 8); used != 0) {
        // The free bits of the last byte: the low ones, or after reversal the high ones.
        const unsigned mask = 0xFFu << (8 - used) & 0xFFu;
        const std::uint8_t kept = reversed ? kReversedBits[mask] : static_cast<std::uint8_t>(mask);
        out[count - 1] &= kept;
        if (padOnes_) out[count - 1] |= static_cast<std::uint8_t>(~kept);
      }
      break;
    }
    case DisplayLayout::Rgb565:
    case DisplayLayout::Rgb565Swapped: {
      const bool swapped = layout_ == DisplayLayout::Rgb565Swapped;
      if (bits == 24) {
        std::size_t x = 0;
#if defined(TARNWICK_SSE2_PATHS)
        for (; x + 16 <= width; x += 16) PutRgb565s16(row + 3 * x, out + 2 * x, swapped);
#endif
        // Two loops, so that neither asks which order a value takes.
        if (swapped) {
          for (; x < width; ++x) PutLittleEndian16(out + 2 * x, Swapped16(Rgb565At(row + 3 * x)));
        } else {
          for (; x < width; ++x) PutLittleEndian16(out + 2 * x, Rgb565At(row + 3 * x));
        }
        break;
      }
      PutIndexedLine(row, out);
      break;
    }
    case DisplayLayout::Grey4: {
      if (bits == 24 && grey_ == GreyRule::Luma) {
        for (std::size_t x = 0; x < width; x += 2) {
          const std::uint32_t right = x + 1 < width ? LumaAt(row + 3 * x + 3) >> 4 : 0;
          *out++ = static_cast<std::uint8_t>((LumaAt(row + 3 * x) >> 4) << 4 | right);
        }
        break;
      }
      if (bits == 24) {
        std::size_t x = 0;
#if defined(TARNWICK_SSE2_PATHS)
        for (; x + 16 <= width; x += 16, out += 8) PutGreyLevels16(row + 3 * x, out);
#endif
        for (; x + 1 < width; x += 2) {
          *out++ = static_cast<std::uint8_t>(GreyLevelAt(row + 3 * x) << 4 | GreyLevelAt(row + 3 * x + 3));
        }
        if (x < width) *out = static_cast<std::uint8_t>(GreyLevelAt(row + 3 * x) << 4);
        break;
      }
      PutIndexedLine(row, out);
      break;
    }
    case DisplayLayout::Grey8: {
      if (bits == 24) {
        if (grey_ == GreyRule::Luma) {
          for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(LumaAt(row + 3 * x));
        } else {
          for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(GreyAt(row + 3 * x));
        }
        break;
      }
      PutIndexedLine(row, out);
      break;
    }
    case DisplayLayout::Pages: break;
  }
}

void LaidOutPicture::PutIndexedPixels(const std::uint8_t* row, std::size_t from, std::size_t to,
                                      std::uint8_t* out) const {
  const unsigned bits = bits_;
  if (layout_ == DisplayLayout::Grey8) {
    std::array<std::uint8_t, 16> ofIndex{};
    for (std::size_t k = 0; k < colours_.size(); ++k) ofIndex[k] = static_cast<std::uint8_t>(Grey(colours_[k], grey_));
    for (std::size_t x = from; x < to; ++x) *out++ = ofIndex[PackedPixel(row, x, bits)];
    return;
  }
  if (layout_ == DisplayLayout::Grey4) {
    std::array<std::uint8_t, 16> ofIndex{};
    for (std::size_t k = 0; k < colours_.size(); ++k) ofIndex[k] = static_cast<std::uint8_t>(Grey(colours_[k], grey_) >> 4);
    const auto level = [&](std::size_t x) -> unsigned { return ofIndex[PackedPixel(row, x, bits)]; };
    for (std::size_t x = from; x < to; x += 2) {
      *out++ = static_cast<std::uint8_t>(level(x) << 4 | (x + 1 < to ? level(x + 1) : 0));
    }
    return;
  }
  std::array<std::uint16_t, 16> ofIndex{};
  for (std::size_t k = 0; k < colours_.size(); ++k) {
    const std::uint16_t v = Rgb565(colours_[k].peRed, colours_[k].peGreen, colours_[k].peBlue);
    ofIndex[k] = static_cast<std::uint16_t>(layout_ == DisplayLayout::Rgb565Swapped ? Swapped16(v) : v);
  }
  for (std::size_t x = from; x < to; ++x, out += 2) PutLittleEndian16(out, ofIndex[PackedPixel(row, x, bits)]);
}

void LaidOutPicture::PutIndexedLine(const std::uint8_t* row, std::uint8_t* out) const {
  const std::size_t width = width_;
  const std::size_t perByte = ofByte_.size() / 256;
  const std::size_t whole = width / (8 / std::size_t{bits_});
  const std::uint8_t* const ofByte = ofByte_.data();
  // Fixed sizes, so that each copy is one load and one store.
  const auto put = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
    for (std::size_t b = 0; b < whole; ++b) std::memcpy(out + N * b, ofByte + N * row[b], N);
  };
  switch (perByte) {
    case 1: put(std::integral_constant<std::size_t, 1>{}); break;
    case 2: put(std::integral_constant<std::size_t, 2>{}); break;
    case 4: put(std::integral_constant<std::size_t, 4>{}); break;
    case 8: put(std::integral_constant<std::size_t, 8>{}); break;
    case 16: put(std::integral_constant<std::size_t, 16>{}); break;
    default: break;
  }
  const std::size_t done = whole * 8 / std::size_t{bits_};
  PutIndexedPixels(row, done, width, out + whole * perByte);
}

}  // namespace tarnwick::exporting
