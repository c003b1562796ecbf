// The sixteen-colour conversion: the 16 most frequent colours of a 24 bpp picture (or the median-cut
// ones) become its colour table, and every pixel takes the nearest table colour, or is dithered.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/bands.h"
#include "convert/colour_count.h"
#include "convert/conversions.h"
#include "convert/error_diffusion.h"
#include "convert/median_cut.h"
#include "convert/new_bitmap.h"

namespace tarnwick {

namespace {

constexpr int kTableSize = 16;
// Below this many colour blocks a band's thread costs more than it saves.
constexpr std::uint64_t kBandBlocks = 256;

// The table's colours, one array per channel, so that the 16 distances of a colour are worked out
// side by side.
struct TableChannels {
  std::array<int, kTableSize> red, green, blue;
};

// The table entry for (r, g, b): the smallest squared distance, a later entry winning a tie. All 16
// distances are worked side by side with no branch: each distance becomes the key 16 d + 15 - i,
// whose least value is the smallest distance's last entry. The table may be in levels times 2, the
// colours asked for then lying in 0 .. 510: the keys stay below 2^24.
class TableSearch {
 public:
  explicit TableSearch(const TableChannels& table) : table_(table) {
#if defined(__SSE2__)
    for (int j = 0; j < kTableSize / 4; ++j) {
      const auto e = [&](const std::array<int, kTableSize>& channel, int k) { return channel[static_cast<std::size_t>(4 * j + k)]; };
      // Lane pairs (red, green) and (blue, 0) of entries 4j .. 4j + 3, for one multiply-add each.
      redGreen_[j] = _mm_setr_epi16(static_cast<short>(e(table.red, 0)), static_cast<short>(e(table.green, 0)),
                                    static_cast<short>(e(table.red, 1)), static_cast<short>(e(table.green, 1)),
                                    static_cast<short>(e(table.red, 2)), static_cast<short>(e(table.green, 2)),
                                    static_cast<short>(e(table.red, 3)), static_cast<short>(e(table.green, 3)));
      blue_[j] = _mm_setr_epi32(e(table.blue, 0), e(table.blue, 1), e(table.blue, 2), e(table.blue, 3));
      order_[j] = _mm_setr_epi32(15 - 4 * j, 14 - 4 * j, 13 - 4 * j, 12 - 4 * j);
    }
#endif
  }

  int operator()(int r, int g, int b) const {
#if defined(__SSE2__)
    const __m128i redGreen = _mm_set1_epi32(r | g << 16);
    const __m128i blue = _mm_set1_epi32(b);
    __m128i keys[kTableSize / 4];
    for (int j = 0; j < kTableSize / 4; ++j) {
      const __m128i dRedGreen = _mm_sub_epi16(redGreen, redGreen_[j]);
      const __m128i dBlue = _mm_sub_epi16(blue, blue_[j]);  // (db, 0) lane pairs
      const __m128i d = _mm_add_epi32(_mm_madd_epi16(dRedGreen, dRedGreen), _mm_madd_epi16(dBlue, dBlue));
      keys[j] = _mm_or_si128(_mm_slli_epi32(d, 4), order_[j]);
    }
    __m128i least = Least(Least(keys[0], keys[1]), Least(keys[2], keys[3]));
    least = Least(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = Least(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
    return 15 - (_mm_cvtsi128_si32(least) & 15);
#else
    int best = std::numeric_limits<int>::max();
    int index = 0;
    for (int i = 0; i < kTableSize; ++i) {
      const int d = (b - table_.blue[i]) * (b - table_.blue[i]) + (g - table_.green[i]) * (g - table_.green[i]) +
                    (r - table_.red[i]) * (r - table_.red[i]);
      index = d <= best ? i : index;
      best = std::min(best, d);
    }
    return index;
#endif
  }

  const TableChannels& Table() const { return table_; }

 private:
#if defined(__SSE2__)
  // SSE2 has no 32-bit minimum: the lesser of two keys by comparison.
  static __m128i Least(__m128i a, __m128i b) {
    const __m128i aLess = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aLess, a), _mm_andnot_si128(aLess, b));
  }
  __m128i redGreen_[kTableSize / 4], blue_[kTableSize / 4], order_[kTableSize / 4];
#endif
  TableChannels table_;
};

// The search's choice for every colour of a 4 x 4 x 4 cell of the colour cube, worked out the first
// time a colour of the cell is asked for. Error diffusion asks for one colour after another, each
// depending on the last choice: a look-up keeps that chain short where the search would not. A cell's
// 64 choices fill one cache line of a table over the whole cube, of which only the pages of cells
// asked for are ever touched, so that a picture's colours stay few lines apart.
class CellCache {
 public:
  explicit CellCache(const TableSearch& search)
      : search_(search), choices_(new std::uint8_t[kColours]), filled_(kCells / 64, 0) {}

  [[gnu::always_inline]] int operator()(int r, int g, int b) {
    const auto cell = static_cast<std::size_t>((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2));
    if ((filled_[cell / 64] >> (cell % 64) & 1) == 0) Fill(cell);
    return choices_[cell << 6 | static_cast<std::size_t>((r & 3) << 4 | (g & 3) << 2 | (b & 3))];
  }

 private:
  static constexpr std::size_t kColours = std::size_t{1} << 24;
  static constexpr std::size_t kCells = kColours / 64;

  // Kept out of line: the look-up it guards is the step of the error chain. Most cells lie within
  // one entry's reach: an entry farther from every colour of the cell than another entry's farthest
  // point can be nearest, or tie, nowhere in it, and when a single entry is left the cell is that
  // entry throughout.
  [[gnu::noinline]] void Fill(std::size_t cell) {
    const std::array<int, 3> low = {static_cast<int>(cell >> 12) << 2, static_cast<int>(cell >> 6 & 63) << 2,
                                    static_cast<int>(cell & 63) << 2};
    const TableChannels& table = search_.Table();
    std::array<int, kTableSize> nearest{};
    int bound = std::numeric_limits<int>::max();  // the least farthest distance
    for (std::size_t i = 0; i < kTableSize; ++i) {
      const std::array<int, 3> entry = {table.red[i], table.green[i], table.blue[i]};
      int near = 0;
      int far = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const int high = low[c] + 3;
        const int gap = entry[c] < low[c] ? low[c] - entry[c] : entry[c] > high ? entry[c] - high : 0;
        const int reach = std::max(entry[c] - low[c], high - entry[c]);
        near += gap * gap;
        far += reach * reach;
      }
      nearest[i] = near;
      bound = std::min(bound, far);
    }
    int candidates = 0;
    int only = 0;
    for (int i = 0; i < kTableSize; ++i) {
      if (nearest[static_cast<std::size_t>(i)] <= bound) {
        ++candidates;
        only = i;
      }
    }
    std::uint8_t* out = choices_.get() + (cell << 6);
    if (candidates == 1) {
      std::fill(out, out + 64, static_cast<std::uint8_t>(only));
    } else {
      for (int r = low[0]; r < low[0] + 4; ++r) {
        for (int g = low[1]; g < low[1] + 4; ++g) {
          for (int b = low[2]; b < low[2] + 4; ++b) *out++ = static_cast<std::uint8_t>(search_(r, g, b));
        }
      }
    }
    filled_[cell / 64] |= std::uint64_t{1} << (cell % 64);
  }

  const TableSearch& search_;
  std::unique_ptr<std::uint8_t[]> choices_;  // cell-major; only the cells marked filled are written
  std::vector<std::uint64_t> filled_;       // one bit a cell
};

// Packs indexOf(x) for every pixel of a row `width` wide, two pixels a byte, the left one high. An
// odd last pixel has no partner: the low nibble of its byte is padding and stays 0.
template <typename IndexOf>
void PackNibbles(std::uint8_t* out, int width, IndexOf&& indexOf) {
  for (int x = 0; x < width; x += 2) {
    const unsigned left = static_cast<unsigned>(indexOf(x));
    const unsigned right = x + 1 < width ? static_cast<unsigned>(indexOf(x + 1)) : 0;
    out[x / 2] = static_cast<std::uint8_t>(left << 4 | right);
  }
}

// Error diffusion in RGB: each channel plus its carried error, clamped to 0..255, takes the nearest
// table colour; the error is what that colour misses of the clamped value. The clamp keeps a colour
// outside the table's reach from piling up error without end.
void DiffuseSixteen(const PixelRows& original, TBitmap& result, const TableSearch& search, Dither kind) {
  const TableChannels& table = search.Table();
  const int width = original.Width();
  ErrorDiffusion<3> diffusion(kind, width);
  // The channels come as the rows hold them: blue, green, red.
  CellCache nearest(search);
  const auto quantise = [&table, &nearest](int* v, int* e) {
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) v[c] = std::clamp(v[c], 0, 255);
    const auto i = static_cast<std::size_t>(nearest(v[2], v[1], v[0]));
    e[0] = v[0] - table.blue[i];
    e[1] = v[1] - table.green[i];
    e[2] = v[2] - table.red[i];
    return i;
  };
  PixelRows::Reader in = original.Read(0, original.Height());
  diffusion.AllRows(original.Height(), [&in](int y) { return in.Row(y); }, quantise,
                    [&](int y, const std::uint8_t* index) {
                      PackNibbles(result.ScanLine(y), width, [index](int x) { return index[x]; });
                    });
}

// Ordered dithering: BayerLevel - 31.5 added to each channel, worked in doubled levels so that it
// stays whole: 2c + 2 BayerLevel - 63, clamped to 0..510, takes the nearest doubled table colour. A
// pixel that is exactly a table colour keeps it: no offset may move it to another entry. `exact`
// holds, for every colour of the picture, 1 + its entry when it is a table colour, else 0.
void OrderedSixteen(const PixelRows& original, TBitmap& result, const TableChannels& table, const ColourCube& exact) {
  TableChannels doubled;
  for (std::size_t i = 0; i < kTableSize; ++i) {
    doubled.red[i] = 2 * table.red[i];
    doubled.green[i] = 2 * table.green[i];
    doubled.blue[i] = 2 * table.blue[i];
  }
  const TableSearch nearest(doubled);
  const int width = original.Width();
  // No error is carried from pixel to pixel: the rows are worked in bands side by side.
  ForEachRowInBands(original, result, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
    PackNibbles(out, width, [&](int x) {
      const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
      const int index = exact.UsedCell(p[2], p[1], p[0]) - 1;
      if (index >= 0) return index;
      const int offset = 2 * BayerLevel(x, y) - 63;
      return nearest(std::clamp(2 * p[2] + offset, 0, 510), std::clamp(2 * p[1] + offset, 0, 510),
                     std::clamp(2 * p[0] + offset, 0, 510));
    });
  });
}

}  // namespace

TBitmap ConvertTo16Colors(const PixelRows& original, const ConversionOptions& options) {
  if (original.PixelFormat() != pf24bit || original.BitsPerPixel() != 24) {
    throw std::invalid_argument("ConvertTo16Colors needs a 24 bpp picture");
  }
  if (options.threshold || options.grey != GreyRule::Average) {
    throw std::invalid_argument("the sixteen-colour conversion takes no threshold or grey rule");
  }
  const int width = original.Width();
  const int height = original.Height();
  TBitmap BitmapConverted4b = NewWhiteBitmap(pf4bit, width, height);

  ColourCount count(original);

  // The most frequent colours, most frequent first, or the median-cut ones; white where the
  // picture has fewer.
  std::vector<std::uint32_t> keys;
  if (options.palette == PaletteMethod::MedianCut) {
    keys = MedianCutColours(count, kTableSize);
  } else {
    for (const std::size_t i :
         SelectMostFrequent(count.size(), kTableSize, [&count](std::size_t i) { return count.Count(i); })) {
      keys.push_back(count.Key(i));
    }
  }
  TPaletteEntries LogicalPalette(kTableSize);
  for (std::size_t k = 0; k < kTableSize; ++k) {
    tagPALETTEENTRY& e = LogicalPalette[k];
    if (k < keys.size()) {
      e.peRed = KeyRed(keys[k]);
      e.peGreen = KeyGreen(keys[k]);
      e.peBlue = KeyBlue(keys[k]);
    } else {
      e.peRed = e.peGreen = e.peBlue = 255;
    }
    e.peFlags = 0;
  }

  TableChannels channels;
  for (std::size_t i = 0; i < kTableSize; ++i) {
    channels.red[i] = LogicalPalette[i].peRed;
    channels.green[i] = LogicalPalette[i].peGreen;
    channels.blue[i] = LogicalPalette[i].peBlue;
  }
  const TableSearch search(channels);
  ColourCube& codes = count.Cube();
  // A code worked out once per distinct colour of the picture, into the colour's cell, whose count
  // is no longer needed; the colours split into bands worked side by side.
  const auto codeEveryColour = [&codes](auto&& codeOf) {
    const std::uint64_t blocks = codes.UsedBlocks();
    InBands(blocks, BandsFor(blocks, kBandBlocks), [&](unsigned, std::uint64_t first, std::uint64_t end) {
      codes.ForEachUsedCell(first, end, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t& code) {
        code = static_cast<std::uint16_t>(codeOf(r, g, b));
      });
    });
  };

  if (options.dither == Dither::Ordered) {
    // 1 + the entry of a colour that is exactly a table colour, else 0.
    codeEveryColour([&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      const auto index = static_cast<std::size_t>(search(r, g, b));
      const bool exact = channels.red[index] == r && channels.green[index] == g && channels.blue[index] == b;
      return exact ? static_cast<int>(index) + 1 : 0;
    });
    OrderedSixteen(original, BitmapConverted4b, channels, codes);
  } else if (options.dither != Dither::None) {
    DiffuseSixteen(original, BitmapConverted4b, search, options.dither);
  } else {
    // A pixel's index depends on its colour alone. Both passes are split into bands worked side by
    // side on a large picture.
    codeEveryColour([&](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return search(r, g, b); });

    ForEachRowInBands(original, BitmapConverted4b, [&](int, const std::uint8_t* in, std::uint8_t* out) {
      PackNibbles(out, width, [&](int x) {
        const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
        return codes.UsedCell(p[2], p[1], p[0]);
      });
    });
  }

  // The converted picture is the indices drawn with the chosen table, so that what the user sees
  // and saves as a BMP is what the hex data file holds.
  BitmapConverted4b.SetPaletteEntries(std::move(LogicalPalette));
  return BitmapConverted4b;
}

}  // namespace tarnwick
