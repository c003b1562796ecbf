// The conversions of the original picture into the converted picture. Qt-free.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace tarnwick {

enum class Conversion {
  Monochrome,     // "Monochrome (1bpp)"
  SixteenColors,  // "16 colors (4bpp)"
  Copy,           // hidden "Rien"
  Darken,         // hidden "Foncé"
  Invert,         // hidden "Inversion"
};

// Runs a conversion on the original picture, which must be in a format the conversion takes.
// Throws what the image layer throws, and
// std::invalid_argument for a picture outside the formats the conversion takes.
TBitmap RunConversion(Conversion conversion, const TBitmap& original);

// The single conversions, for callers that know which one they want. Each throws what the image
// layer throws, and std::invalid_argument for a picture outside the formats it takes.
TBitmap ConvertToMonochrome(const TBitmap& original);                            // pf24bit or pf4bit in
// The sixteen-colour picture is `BitmapConverted4b`: the indices, with the 16 entries of
// `LogicalPalette` (the most frequent colours, white where there are fewer) as its colour table,
// so that what is shown, saved as a BMP and written as a hex data file is one picture.
TBitmap ConvertTo16Colors(const TBitmap& original);                              // pf24bit in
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
