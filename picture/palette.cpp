/*
 * Holds two fixed palettes and the rules for taking colours out of a table. Past a table's end
 * GetPaletteEntries copies fewer entries and reports how many, while IndexColours fills up with
 * black.
 */
#include "picture/palette.h"

#include <algorithm>

namespace tarnwick {

namespace {

const TPaletteEntries kPalette2 = {{0, 0, 0, 0}, {255, 255, 255, 0}};
const TPaletteEntries kPalette16 = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {128, 128, 128, 0},
    {192, 192, 192, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
};

}  // namespace

const TPaletteEntries& DefaultPalette2() { return kPalette2; }
const TPaletteEntries& SystemPalette16() { return kPalette16; }

unsigned GetPaletteEntries(const TPaletteEntries* palette, unsigned start, unsigned count, tagPALETTEENTRY* entries) {
  if (palette == nullptr || start >= palette->size()) return 0;
  // `start` is below size() here, so the subtraction cannot wrap: 16 entries read from 14 with a
  // count of 5 give n = 2.
  const auto n = static_cast<unsigned>(std::min<std::size_t>(count, palette->size() - start));
  std::copy_n(palette->begin() + start, n, entries);
  return n;
}

TPaletteEntries IndexColours(const TPaletteEntries* palette, std::size_t count) {
  TPaletteEntries colours(count, tagPALETTEENTRY{0, 0, 0, 0});
  if (palette != nullptr) std::copy_n(palette->begin(), std::min(palette->size(), count), colours.begin());
  return colours;
}

int NearestPaletteIndex(std::span<const tagPALETTEENTRY> palette, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  int best = 0;
  int bestDistance = 0x7FFFFFFF;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = r - palette[i].peRed;
    const int dg = g - palette[i].peGreen;
    const int db = b - palette[i].peBlue;
    // At most 3 * 255 * 255 = 195075, which is below the starting bestDistance, so entry 0 is
    // always taken first.
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
      // Nothing beats 0, and a later duplicate would fail the strict comparison anyway.
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace tarnwick
