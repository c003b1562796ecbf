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
TBitmap CopyPicture(const TBitmap& original);                                     // pf1bit, pf4bit, pf24bit
TBitmap DarkenPicture(const TBitmap& original);                                   // pf24bit
TBitmap InvertPicture(const TBitmap& original);                                   // pf1bit, pf4bit, pf24bit

}  // namespace tarnwick
