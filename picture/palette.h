// Palettes: the colour-table records, the default 2- and 16-colour palettes, reading entries out of
// a palette, and the nearest-colour rule. Qt-free.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnwick {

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

// A bitmap's colour table is a `const TPaletteEntries*`: nullptr when it has none, valid while the
// bitmap it came from is neither changed nor released.

// A colour table read in place, without the copy GetPaletteEntries makes: a null table is an empty
// one. Valid as long as the table is.
class Palette {
 public:
  Palette() = default;
  explicit Palette(const TPaletteEntries* table)
      : entries_(table != nullptr ? *table : std::span<const tagPALETTEENTRY>{}) {}

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Entry i; i must be below size().
  const tagPALETTEENTRY& ColourOf(std::size_t i) const { return entries_[i]; }
  // The entries 0 .. n-1, at most all of them.
  std::span<const tagPALETTEENTRY> First(std::size_t n) const { return entries_.first(std::min(n, entries_.size())); }
  std::span<const tagPALETTEENTRY> Entries() const { return entries_; }

 private:
  std::span<const tagPALETTEENTRY> entries_;
};

// The default 2-colour palette: black, white.
const TPaletteEntries& DefaultPalette2();
// The default 16-colour palette (SystemPalette16): black, maroon, ... , white.
const TPaletteEntries& SystemPalette16();

// Copies entries start .. start+n-1 of `palette` into `entries` and returns n, the number of
// entries the palette has from `start` on, at most `count`. Records beyond n are not touched.
// A null palette copies nothing and returns 0.
unsigned GetPaletteEntries(const TPaletteEntries* palette, unsigned start, unsigned count, tagPALETTEENTRY* entries);

// The colours that indices 0 .. count-1 of a picture whose table is `palette` show: the table's
// entries, and black (0, 0, 0, 0) past its end or without a table. The one rule for an index the
// table does not hold, kept by the writers, the conversions and the preview alike.
TPaletteEntries IndexColours(const TPaletteEntries* palette, std::size_t count);

// Nearest-colour rule: the index of the entry nearest to (r, g, b) by squared RGB distance;
// among equally near entries the lowest index wins, so a colour the palette holds is stored as
// the first entry holding it. An empty palette gives 0.
int NearestPaletteIndex(std::span<const tagPALETTEENTRY> palette, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b);

}  // namespace tarnwick
