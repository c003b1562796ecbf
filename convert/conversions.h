// The conversions of the original picture into the converted picture. Qt-free.
#pragma once

#include <cstdint>
#include <optional>

#include "image/bitmap.h"

namespace tarnwick {

// What the sixteen-colour conversion leaves for the hex export of the converted picture. Kept by
// the window for the whole run; only the sixteen-colour conversion changes it.
struct SixteenColourResult {
  TMaxLogPalette LogicalPalette{};  // entries 0..15 set by a conversion, flags 0
  int PaletteEntryCount = 0;        // 16 after every conversion, 0 before the first
  std::optional<TBitmap> BitmapConverted4b;  // pf4bit indices into LogicalPalette; none before
};

enum class Conversion {
  Monochrome,     // "Monochrome (1bpp)"
  SixteenColors,  // "16 colors (4bpp)"
  Copy,           // hidden "Rien"
  Darken,         // hidden "Foncé"
  Invert,         // hidden "Inversion"
};

// Runs a conversion on the original picture, which must be in a format the conversion takes.
// Only SixteenColors touches `result`. Throws what the image layer throws, and
// std::invalid_argument for a picture outside the formats the conversion takes.
TBitmap RunConversion(Conversion conversion, const TBitmap& original, SixteenColourResult& result);

// The single conversions, for callers that know which one they want. Each throws what the image
// layer throws, and std::invalid_argument for a picture outside the formats it takes.
TBitmap ConvertToMonochrome(const TBitmap& original);                            // pf24bit or pf4bit in
TBitmap ConvertTo16Colors(const TBitmap& original, SixteenColourResult& result);  // pf24bit in
TBitmap DarkenPicture(const TBitmap& original);                                   // pf24bit
// pf1bit, pf4bit, pf24bit in. Every pixel of every row; the free bits of a row and its padding 0.
// The copy of a 1 or 4 bpp picture keeps the original's colour table: it is the original picture.
TBitmap CopyPicture(const TBitmap& original);
// pf1bit, pf4bit, pf24bit in. 24 bpp: every channel c becomes 255 - c. 1 and 4 bpp: every index i
// becomes last - i (last = 1 or 15), and the table holds 2 or 16 entries, entry j the inverse colour
// of the original's entry last - j (black where the original has none): the original shown with its
// colours inverted.
TBitmap InvertPicture(const TBitmap& original);

}  // namespace tarnwick
