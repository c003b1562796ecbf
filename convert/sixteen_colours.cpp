// The sixteen-colour conversion: the 16 most frequent colours of a 24 bpp picture become its colour
// table, and every pixel takes the nearest table colour.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "convert/bands.h"
#include "convert/colour_count.h"
#include "convert/conversions.h"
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

}  // namespace

TBitmap ConvertTo16Colors(const TBitmap& original) {
  if (original.PixelFormat() != pf24bit || original.BitsPerPixel() != 24) {
    throw std::invalid_argument("ConvertTo16Colors needs a 24 bpp picture");
  }
  const int width = original.Width();
  const int height = original.Height();
  TBitmap BitmapConverted4b = NewWhiteBitmap(pf4bit, width, height);

  ColourCount count(original);

  // The most frequent colours, most frequent first; white where the picture has fewer.
  TPaletteEntries LogicalPalette(kTableSize);
  const std::vector<std::size_t> chosen =
      SelectMostFrequent(count.size(), kTableSize, [&count](std::size_t i) { return count.Count(i); });
  for (std::size_t k = 0; k < kTableSize; ++k) {
    tagPALETTEENTRY& e = LogicalPalette[k];
    if (k < chosen.size()) {
      const std::uint32_t key = count.Key(chosen[k]);
      e.peRed = KeyRed(key);
      e.peGreen = KeyGreen(key);
      e.peBlue = KeyBlue(key);
    } else {
      e.peRed = e.peGreen = e.peBlue = 255;
    }
    e.peFlags = 0;
  }

  // A pixel's index depends on its colour alone: work it out once per distinct colour, into the
  // colour's cell, whose count is no longer needed.
  TableChannels channels;
  for (std::size_t i = 0; i < kTableSize; ++i) {
    channels.red[i] = LogicalPalette[i].peRed;
    channels.green[i] = LogicalPalette[i].peGreen;
    channels.blue[i] = LogicalPalette[i].peBlue;
  }
  // Both passes are split into bands worked side by side on a large picture.
  ColourCube& codes = count.Cube();
  const std::uint64_t blocks = codes.UsedBlocks();
  InBands(blocks, BandsFor(blocks, kBandBlocks), [&](unsigned, std::uint64_t first, std::uint64_t end) {
    codes.ForEachUsedCell(first, end, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t& code) {
      code = static_cast<std::uint16_t>(TableIndex(channels, r, g, b));
    });
  });

  // Two pixels a byte, the left one high. An odd last pixel has no partner: the low nibble of its
  // byte is padding and stays 0.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const unsigned rowBands = BandsFor(pixels, kBandPixels);
  // The rows are handed out as pointers first: making the picture's pixels its own is not for threads.
  std::vector<pByteArray> outRows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) outRows[y] = BitmapConverted4b.ScanLine(y);
  InBands(static_cast<std::uint64_t>(height), rowBands, [&](unsigned, std::uint64_t first, std::uint64_t end) {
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

  // The converted picture is the indices drawn with the chosen table, so that what the user sees
  // and saves as a BMP is what the hex data file holds.
  BitmapConverted4b.SetPaletteEntries(std::move(LogicalPalette));
  return BitmapConverted4b;
}

}  // namespace tarnwick
