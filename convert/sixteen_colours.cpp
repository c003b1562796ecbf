// The sixteen-colour conversion: the 16 most frequent colours of a 24 bpp picture (or the median-cut
// ones) become its colour table, and every pixel takes the nearest table colour, or is dithered.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "convert/bands.h"
#include "convert/colour_count.h"
#include "convert/conversions.h"
#include "convert/error_diffusion.h"
#include "convert/median_cut.h"
#include "convert/new_bitmap.h"

namespace tarnwick {

namespace {

constexpr int kTableSize = 16;
// Below these a band's thread costs more than it saves.
constexpr std::uint64_t kBandBlocks = 256;
constexpr std::uint64_t kBandPixels = std::uint64_t{1} << 20;

// The table's colours, one array per channel, so that the 16 distances of a colour are worked out
// side by side.
struct TableChannels {
  std::array<int, kTableSize> red, green, blue;
};

// The table entry for (r, g, b): the smallest squared distance, a later entry winning a tie. Trying
// the entries in order and keeping each one whose distance is at most the best so far (starting
// from 3 * 255^2, the largest distance there is) ends on the last entry of the smallest distance.
int TableIndex(const TableChannels& table, int r, int g, int b) {
  std::array<int, kTableSize> distance;
  for (int i = 0; i < kTableSize; ++i) {
    distance[i] = (b - table.blue[i]) * (b - table.blue[i]) + (g - table.green[i]) * (g - table.green[i]) +
                  (r - table.red[i]) * (r - table.red[i]);
  }
  int dmax = 195075;
  for (int i = 0; i < kTableSize; ++i) dmax = std::min(dmax, distance[i]);
  int index = 0;
  for (int i = 0; i < kTableSize; ++i) index = distance[i] == dmax ? i : index;
  return index;
}

// The same choice, for colours one at a time in any number: a grid of 32 x 32 x 32 cells over the
// colour cube keeps for each cell the entries that can be nearest to one of its colours, so that a
// colour is measured against those few. An entry farther from every colour of the cell than
// another entry's farthest point cannot be nearest, nor tie, anywhere in the cell: leaving it out
// changes no choice. The table may be in levels times `scale` (1 or 2), the colours asked for
// then lying in 0 .. 255 scale.
class NearestEntry {
 public:
  NearestEntry(const TableChannels& table, int scale) : table_(table), shift_(scale == 2 ? 4 : 3) {
    const int top = 255 * scale;
    first_.reserve(kCells * kCells * kCells + 1);
    for (int cell = 0; cell < kCells * kCells * kCells; ++cell) {
      first_.push_back(static_cast<std::uint32_t>(candidates_.size()));
      const std::array<int, 3> low = {(cell >> 10) << shift_, (cell >> 5 & 31) << shift_, (cell & 31) << shift_};
      std::array<int, kTableSize> nearest{};
      int bound = std::numeric_limits<int>::max();  // the least farthest distance
      for (std::size_t i = 0; i < kTableSize; ++i) {
        const std::array<int, 3> entry = {table.red[i], table.green[i], table.blue[i]};
        int near = 0;
        int far = 0;
        for (std::size_t c = 0; c < 3; ++c) {
          const int high = std::min(low[c] + (1 << shift_) - 1, top);
          const int gap = entry[c] < low[c] ? low[c] - entry[c] : entry[c] > high ? entry[c] - high : 0;
          const int reach = std::max(entry[c] - low[c], high - entry[c]);
          near += gap * gap;
          far += reach * reach;
        }
        nearest[i] = near;
        bound = std::min(bound, far);
      }
      for (std::size_t i = 0; i < kTableSize; ++i) {
        if (nearest[i] <= bound) candidates_.push_back(static_cast<std::uint8_t>(i));
      }
    }
    first_.push_back(static_cast<std::uint32_t>(candidates_.size()));
  }

  int operator()(int r, int g, int b) const {
    const auto cell = static_cast<std::size_t>((r >> shift_) << 10 | (g >> shift_) << 5 | (b >> shift_));
    int best = std::numeric_limits<int>::max();
    int index = 0;
    for (std::uint32_t k = first_[cell]; k < first_[cell + 1]; ++k) {
      const std::size_t i = candidates_[k];
      const int d = (b - table_.blue[i]) * (b - table_.blue[i]) + (g - table_.green[i]) * (g - table_.green[i]) +
                    (r - table_.red[i]) * (r - table_.red[i]);
      if (d <= best) {
        best = d;
        index = static_cast<int>(i);
      }
    }
    return index;
  }

 private:
  static constexpr int kCells = 32;
  TableChannels table_;
  int shift_;  // the cells' side is 1 << shift_
  std::vector<std::uint32_t> first_;       // each cell's first candidate, and the end
  std::vector<std::uint8_t> candidates_;  // each cell's entries, in table order
};

// Error diffusion in RGB: each channel plus its carried error, clamped to 0..255, takes the nearest
// table colour; the error is what that colour misses of the clamped value. The clamp keeps a colour
// outside the table's reach from piling up error without end.
void DiffuseSixteen(const TBitmap& original, TBitmap& result, const TableChannels& table, Dither kind) {
  const int width = original.Width();
  ErrorDiffusion<3> diffusion(kind, width);
  std::vector<std::uint8_t> index(static_cast<std::size_t>(width) + 1);  // + 1: an odd last pixel's partner, 0
  // The channels come as the rows hold them: blue, green, red.
  const NearestEntry nearest(table, 1);
  const auto quantise = [&table, &nearest](int* v, int* e) {
    for (int c = 0; c < 3; ++c) v[c] = std::clamp(v[c], 0, 255);
    const auto i = static_cast<std::size_t>(nearest(v[2], v[1], v[0]));
    e[0] = v[0] - table.blue[i];
    e[1] = v[1] - table.green[i];
    e[2] = v[2] - table.red[i];
    return i;
  };
  for (int y = 0; y < original.Height(); ++y) {
    diffusion.Row(original.ScanLine(y), index.data(), quantise);
    // Two pixels a byte, the left one high; an odd last pixel's low nibble is padding and stays 0.
    pByteArray out = result.ScanLine(y);
    for (int x = 0; x < width; x += 2) {
      out[x / 2] = static_cast<std::uint8_t>(index[static_cast<std::size_t>(x)] << 4 | index[static_cast<std::size_t>(x) + 1]);
    }
  }
}

// Ordered dithering: BayerLevel - 31.5 added to each channel, worked in doubled levels so that it
// stays whole: 2c + 2 BayerLevel - 63, clamped to 0..510, takes the nearest doubled table colour. A
// pixel that is exactly a table colour keeps it: no offset may move it to another entry. `exact`
// holds, for every colour of the picture, 1 + its entry when it is a table colour, else 0.
void OrderedSixteen(const TBitmap& original, TBitmap& result, const TableChannels& table, const ColourCube& exact) {
  TableChannels doubled;
  for (std::size_t i = 0; i < kTableSize; ++i) {
    doubled.red[i] = 2 * table.red[i];
    doubled.green[i] = 2 * table.green[i];
    doubled.blue[i] = 2 * table.blue[i];
  }
  const NearestEntry nearest(doubled, 2);
  const int width = original.Width();
  for (int y = 0; y < original.Height(); ++y) {
    const std::uint8_t* in = original.ScanLine(y);
    pByteArray out = result.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
      int index = exact.UsedCell(p[2], p[1], p[0]) - 1;
      if (index < 0) {
        const int offset = 2 * BayerLevel(x, y) - 63;
        index = nearest(std::clamp(2 * p[2] + offset, 0, 510), std::clamp(2 * p[1] + offset, 0, 510),
                           std::clamp(2 * p[0] + offset, 0, 510));
      }
      // Two pixels a byte, the left one high; an odd last pixel's low nibble stays 0.
      if (x % 2 == 0) {
        out[x / 2] = static_cast<std::uint8_t>(index << 4);
      } else {
        out[x / 2] = static_cast<std::uint8_t>(out[x / 2] | index);
      }
    }
  }
}

}  // namespace

TBitmap ConvertTo16Colors(const TBitmap& original, const ConversionOptions& options) {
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
  ColourCube& codes = count.Cube();

  if (options.dither == Dither::Ordered) {
    codes.ForEachUsedCell([&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t& code) {
      const int index = TableIndex(channels, r, g, b);
      const bool exact = channels.red[static_cast<std::size_t>(index)] == r &&
                         channels.green[static_cast<std::size_t>(index)] == g &&
                         channels.blue[static_cast<std::size_t>(index)] == b;
      code = static_cast<std::uint16_t>(exact ? index + 1 : 0);
    });
    OrderedSixteen(original, BitmapConverted4b, channels, codes);
  } else if (options.dither != Dither::None) {
    DiffuseSixteen(original, BitmapConverted4b, channels, options.dither);
  } else {
    // A pixel's index depends on its colour alone: work it out once per distinct colour, into the
    // colour's cell, whose count is no longer needed. Both passes are split into bands worked side
    // by side on a large picture.
    const std::uint64_t blocks = codes.UsedBlocks();
    InBands(blocks, BandsFor(blocks, kBandBlocks), [&](unsigned, std::uint64_t first, std::uint64_t end) {
      codes.ForEachUsedCell(first, end, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t& code) {
        code = static_cast<std::uint16_t>(TableIndex(channels, r, g, b));
      });
    });

    // Two pixels a byte, the left one high. An odd last pixel has no partner: the low nibble of its
    // byte is padding and stays 0.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // The rows are handed out as pointers first: making the picture's pixels its own is not for threads.
    std::vector<pByteArray> outRows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) outRows[y] = BitmapConverted4b.ScanLine(y);
    InBands(static_cast<std::uint64_t>(height), BandsFor(pixels, kBandPixels),
            [&](unsigned, std::uint64_t first, std::uint64_t end) {
              for (int y = static_cast<int>(first); y < static_cast<int>(end); ++y) {
                const std::uint8_t* in = original.ScanLine(y);
                pByteArray out = outRows[y];
                for (int x = 0; x < width; x += 2) {
                  const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
                  const std::uint16_t left = codes.UsedCell(p[2], p[1], p[0]);
                  const std::uint16_t right = x + 1 < width ? codes.UsedCell(p[5], p[4], p[3]) : 0;
                  out[x / 2] = static_cast<std::uint8_t>(left << 4 | right);
                }
              }
            });
  }

  // The converted picture is the indices drawn with the chosen table, so that what the user sees
  // and saves as a BMP is what the hex data file holds.
  BitmapConverted4b.SetPaletteEntries(std::move(LogicalPalette));
  return BitmapConverted4b;
}

}  // namespace tarnwick
