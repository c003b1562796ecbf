// Fitting a picture to a display: crop, rotate, flip and resize, in that order, before any
// conversion. Pure functions over TBitmap. Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "picture/bitmap.h"

namespace tarnwick {

// A colour given by the user: the padding of a contained picture.
struct RgbColour {
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

inline constexpr RgbColour kWhiteColour{255, 255, 255};
inline constexpr RgbColour kBlackColour{0, 0, 0};

// A width x height area whose top-left pixel is (x, y).
struct CropArea {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
};

enum class Flip {
  Horizontal,  // mirror left-right
  Vertical,    // upside down
};

// The size asked for; 0 for the side that follows from the other one and the proportions.
struct ResizeTo {
  int width = 0;
  int height = 0;
};

enum class FitMode {
  Contain,  // scaled to fit inside, proportions kept, centred on the background (an odd padding's
            // extra column on the right, its extra row at the bottom)
  Cover,    // scaled to fill, proportions kept, the overflow cut off evenly
  Stretch,  // scaled to the size, proportions not kept
};

enum class ResizeFilter {
  Smooth,   // the exact area average when shrinking, bilinear when growing, each axis on its own
  Nearest,  // the source pixel under each new pixel's centre: hard pixels, the format kept
};

struct FitSteps {
  std::optional<CropArea> crop;
  int rotate = 0;  // clockwise: 0, 90, 180 or 270
  std::optional<Flip> flip;
  std::optional<ResizeTo> resize;
  FitMode fit = FitMode::Contain;
  ResizeFilter filter = ResizeFilter::Smooth;
  RgbColour background = kWhiteColour;

  // True when no step changes the picture.
  bool Empty() const { return !crop && rotate == 0 && !flip && !resize; }
};

// A step the picture cannot take (a crop outside it, a resize of an empty picture). what() is the
// user's message, e.g. "the crop 50x50+60+0 lies outside the 100x80 picture".
class EFitRefused : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The picture after the steps, in their order: crop, rotate, flip, resize. A 1, 4 or 24 bpp
// picture in. Crop, rotate, flip and the nearest resize keep the pixel format and the colour table
// (but a contained nearest resize of a 1 or 4 bpp picture whose table lacks the background colour
// is 24 bpp); the smooth resize gives 24 bpp. Without steps the picture itself (a shared copy).
// Throws EFitRefused, EImageError(TooLarge) for a result past the size limit, and
// std::invalid_argument for a picture in another format.
TBitmap FitPicture(const TBitmap& picture, const FitSteps& steps);

// A picture's size, format and colour table without its pixels: what a file's headers say (or a
// bitmap is).
struct PictureShape {
  int width = 0;
  int height = 0;
  TPixelFormat format = pfDevice;
  int bitsPerPixel = 0;
  const TPaletteEntries* palette = nullptr;  // null: none
};
using FittedShape = PictureShape;

// What FitPicture makes of a picture of this shape, without its pixels: the size and format of the
// result (its table is the picture's, or none once it is 24 bpp). Throws EFitRefused as FitPicture
// does (a crop outside the picture), EImageError(TooLarge) for a side past int, and
// std::invalid_argument for a picture in another format; a result past the size limit is
// FitPicture's to refuse.
FittedShape FitShapeOf(const PictureShape& picture, const FitSteps& steps);

// "WxH+X+Y", as the user writes a crop.
std::string CropText(const CropArea& crop);

}  // namespace tarnwick
