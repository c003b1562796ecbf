// The conversions of the original picture into the converted picture. Qt-free.
#pragma once

#include <cstdint>
#include <optional>

#include "codecs/pixel_rows.h"
#include "picture/bitmap.h"
#include "picture/grey_level.h"

namespace tarnwick {

enum class Conversion {
  Monochrome,     // "Monochrome (1bpp)"
  SixteenColors,  // "16 colors (4bpp)"
  Copy,           // hidden "Rien"
  Darken,         // hidden "Foncé"
  Invert,         // hidden "Inversion"
};

// The format of the picture a conversion makes of one in `from`, a format it takes.
constexpr TPixelFormat ConvertedFormat(Conversion conversion, TPixelFormat from) {
  switch (conversion) {
    case Conversion::Monochrome: return pf1bit;
    case Conversion::SixteenColors: return pf4bit;
    case Conversion::Darken: return pf24bit;
    case Conversion::Copy:
    case Conversion::Invert: break;
  }
  return from;
}

// The grey level a monochrome conversion compares is GreyRule's (picture/grey_level.h): (R + G + B)
// div 3, or the luma (299 R + 587 G + 114 B + 500) div 1000.

// How a conversion spreads what each pixel loses to the nearest table colour. Error diffusion runs
// from the top row down, each row from the left (not serpentine): the classic reference order.
enum class Dither {
  None,
  FloydSteinberg,  // 7/16 right; 3/16, 5/16, 1/16 below left, below, below right
  Atkinson,        // 1/8 to the two right, below left, below, below right and two below; 2/8 dropped
  Ordered,         // the 8 x 8 Bayer matrix (see BayerLevel)
};

// How the sixteen-colour conversion chooses its table.
enum class PaletteMethod {
  Frequent,   // the 16 most frequent colours
  MedianCut,  // the means of 16 boxes cut from the colour cube at their pixels' median
};

// The choices a conversion takes beyond the picture; the defaults give the window's conversions.
// Monochrome takes the threshold, the grey rule and the dithering; sixteen colours the dithering
// and the palette method.
struct ConversionOptions {
  // The grey level from which a pixel is white, 0 to 255. Without it: 128 for 24 bpp pictures and
  // for every dithered picture, 200 for the palette colours of a 4 bpp picture.
  std::optional<int> threshold;
  GreyRule grey = GreyRule::Average;
  Dither dither = Dither::None;
  PaletteMethod palette = PaletteMethod::Frequent;
  friend bool operator==(const ConversionOptions&, const ConversionOptions&) = default;
};

// Entry (x mod 8, y mod 8) of the 8 x 8 Bayer matrix, 0 to 63: with v = x xor y, its bits from the
// highest are v0 y0 v1 y1 v2 y2 (bit 0 of v first). Its first row is 0 32 8 40 2 34 10 42.
constexpr int BayerLevel(int x, int y) {
  const int v = (x ^ y) & 7;
  const int w = y & 7;
  return (v & 1) << 5 | (w & 1) << 4 | (v & 2) << 2 | (w & 2) << 1 | (v & 4) >> 1 | (w & 4) >> 2;
}

// Runs a conversion on the rows of the original picture, which must be in a format the conversion
// takes: a bitmap's, or a file's read as they are needed (see OpenBmpPixelRows), which gives the
// same picture as the bitmap loaded from it. Throws what the picture and its rows throw
// (EImageError(StreamRead) when a file's rows cannot be read), and std::invalid_argument for a
// picture outside the formats the conversion takes, options it does not take, or a file's rows
// for the copy, the darkening or the inversion (which take a bitmap).
TBitmap RunConversion(Conversion conversion, const PixelRows& original, const ConversionOptions& options = {});

// The single conversions, for callers that know which one they want. Each throws what the image
// layer throws, and std::invalid_argument for a picture outside the formats it takes or options it
// does not take.
//
// Monochrome: white where the grey level reaches the threshold, black elsewhere; a 4 bpp pixel's
// grey level is its palette colour's. Dithered, the grey level plus the error carried to the pixel
// is compared (errors against black 0 and white 255, not clamped: black and white span every grey
// level, so the carried error stays bounded); ordered, white where
// 128 g >= 128 threshold + (2 BayerLevel - 63) 255, except that grey 0 always stays black and
// grey 255 white.
TBitmap ConvertToMonochrome(const PixelRows& original, const ConversionOptions& options = {});  // pf24bit or pf4bit in
// The sixteen-colour picture is `BitmapConverted4b`: the indices, with the 16 entries of
// `LogicalPalette` (the most frequent colours or the median-cut ones, white where there are fewer)
// as its colour table, so that what is shown, saved as a BMP and written as a hex data file is one
// picture. Every pixel takes the nearest table colour, a later entry winning a tie. Error diffusion
// adds the carried error to each channel and clamps it to 0..255 before choosing; ordered dithering
// adds BayerLevel - 31.5 to each channel (a spread of 64 levels, about the distance between the
// neighbouring colours of a photograph's table), clamped, and leaves a pixel that is exactly a
// table colour as it is.
TBitmap ConvertTo16Colors(const PixelRows& original, const ConversionOptions& options = {});  // pf24bit in
// The sixteen-colour conversion in two steps, for pictures that share one table (an animation's
// frames): the table ConvertTo16Colors chooses for `pictures` (all frames one above the other,
// so that the table is chosen over all of them), then each picture converted with it, `table`
// taking the place of the picture's own (16 entries, else std::invalid_argument).
TPaletteEntries SixteenColourTable(const PixelRows& pictures, const ConversionOptions& options = {});
TBitmap ConvertTo16Colors(const PixelRows& original, const ConversionOptions& options, const TPaletteEntries& table);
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
