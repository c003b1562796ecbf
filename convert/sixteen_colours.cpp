// The sixteen-colour conversion: the 16 most frequent colours of a 24 bpp picture (or the median-cut
// ones) become its colour table, and every pixel takes the nearest table colour, or is dithered.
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
#include "convert/error_diffusion.h"
#include "convert/median_cut.h"
#include "convert/nearest_entry.h"
#include "convert/new_bitmap.h"

namespace tarnwick {

namespace {

// Below this many colour blocks a band's thread costs more than it saves.
constexpr std::uint64_t kBandBlocks = 256;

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

void CheckSixteenColourInput(const PixelRows& original, const ConversionOptions& options) {
  if (HeldDepth(original) != Depth::TwentyFour) {
    throw std::invalid_argument("ConvertTo16Colors needs a 24 bpp picture");
  }
  if (options.threshold || options.grey != GreyRule::Average) {
    throw std::invalid_argument("the sixteen-colour conversion takes no threshold or grey rule");
  }
}

// The table of the counted colours: LogicalPalette.
TPaletteEntries TableOf(const ColourCount& count, const ConversionOptions& options) {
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
  return LogicalPalette;
}

// Every pixel of `original`, whose colours `count` holds, mapped to LogicalPalette.
TBitmap MapToTable(const PixelRows& original, const ConversionOptions& options, ColourCount& count,
                   TPaletteEntries LogicalPalette) {
  const int width = original.Width();
  const int height = original.Height();
  TBitmap BitmapConverted4b = NewWhiteBitmap(pf4bit, width, height);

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

}  // namespace

TBitmap ConvertTo16Colors(const PixelRows& original, const ConversionOptions& options) {
  CheckSixteenColourInput(original, options);
  ColourCount count(original);
  TPaletteEntries LogicalPalette = TableOf(count, options);
  return MapToTable(original, options, count, std::move(LogicalPalette));
}

TPaletteEntries SixteenColourTable(const PixelRows& pictures, const ConversionOptions& options) {
  CheckSixteenColourInput(pictures, options);
  return TableOf(ColourCount(pictures), options);
}

TBitmap ConvertTo16Colors(const PixelRows& original, const ConversionOptions& options, const TPaletteEntries& table) {
  CheckSixteenColourInput(original, options);
  if (table.size() != kTableSize) throw std::invalid_argument("the sixteen-colour table has 16 entries");
  ColourCount count(original);
  return MapToTable(original, options, count, table);
}

}  // namespace tarnwick
