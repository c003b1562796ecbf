// Fitting: the crop, the rotation and the flip in one pass over the pixels, then the resize.
#include "convert/fit.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "convert/resize.h"
#include "picture/image_error.h"
#include "picture/packed_pixels.h"

namespace tarnwick {

namespace {

__extension__ typedef __int128 Int128;

void CheckFormat(const TBitmap& picture) {
  if (!HeldDepth(picture))
    throw std::invalid_argument("fitting takes 1, 4 or 24 bpp pictures");
}

std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A new picture of the format, table and masks of `like`, its rows zero: every pixel is written.
TBitmap BlankLike(const TBitmap& like, int width, int height) {
  return TBitmap::MakeForDecoding(width, height, like.BitsPerPixel(), like.PixelFormat(),
                                  like.Palette() ? *like.Palette() : TPaletteEntries{}, like.Masks());
}

// Rotations and flips together are one of eight orientations: new pixel (X, Y) is source pixel
// (u, v) = transpose ? (Y, X) : (X, Y), each coordinate mirrored when asked.
struct Orientation {
  bool transpose = false;
  bool mirrorX = false;
  bool mirrorY = false;
  bool Identity() const { return !transpose && !mirrorX && !mirrorY; }
};

Orientation OrientationOf(int rotate, std::optional<Flip> flip) {
  Orientation o;
  switch (rotate) {
    case 0: break;
    case 90: o = {true, false, true}; break;    // (X, Y) <- (Y, h - 1 - X)
    case 180: o = {false, true, true}; break;   // (X, Y) <- (w - 1 - X, h - 1 - Y)
    case 270: o = {true, true, false}; break;   // (X, Y) <- (w - 1 - Y, X)
    default: throw std::invalid_argument("the rotation must be 0, 90, 180 or 270 degrees");
  }
  // A flip after the rotation mirrors the source coordinate that the new X (h) or Y (v) reads.
  if (flip) {
    const bool readsX = (*flip == Flip::Horizontal) != o.transpose;
    (readsX ? o.mirrorX : o.mirrorY) = !(readsX ? o.mirrorX : o.mirrorY);
  }
  return o;
}

// The area of the picture, turned and mirrored.
TBitmap Reoriented(const TBitmap& picture, const CropArea& area, const Orientation& o) {
  const int width = o.transpose ? area.height : area.width;
  const int height = o.transpose ? area.width : area.height;
  TBitmap result = BlankLike(picture, width, height);
  if (width == 0 || height == 0) return result;
  const auto bits = static_cast<unsigned>(picture.BitsPerPixel());
  // Both pictures' rows lie one after another from the top.
  const std::uint8_t* const in = picture.ScanLine(area.y);
  const std::size_t inStride = picture.Stride();
  std::uint8_t* const out = result.ScanLine(0);
  const std::size_t outStride = result.Stride();
  const auto sourceX = [&](int u) { return static_cast<std::size_t>(area.x + (o.mirrorX ? area.width - 1 - u : u)); };
  const auto sourceRow = [&](int v) { return in + inStride * static_cast<std::size_t>(o.mirrorY ? area.height - 1 - v : v); };
  const auto resultRow = [&](int y) { return out + outStride * static_cast<std::size_t>(y); };
  const auto copyPixel = [bits](const std::uint8_t* from, std::size_t x, std::uint8_t* to, std::size_t toX) {
    if (bits == 24) {
      std::memcpy(to + 3 * toX, from + 3 * x, 3);
    } else {
      PutPackedPixel(to, toX, bits, PackedPixel(from, x, bits));
    }
  };

  if (!o.transpose && !o.mirrorX) {
    // Rows stay rows, in their order or upside down.
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* from = sourceRow(y);
      std::uint8_t* to = resultRow(y);
      if (bits == 24) {
        std::memcpy(to, from + 3 * static_cast<std::size_t>(area.x), 3 * static_cast<std::size_t>(width));
      } else {
        for (int x = 0; x < width; ++x) copyPixel(from, sourceX(x), to, static_cast<std::size_t>(x));
      }
    }
    return result;
  }
  // Turned: in tiles, so that the source rows a tile reads stay in the cache.
  constexpr int kTile = 64;
  for (int ty = 0; ty < height; ty += kTile) {
    for (int tx = 0; tx < width; tx += kTile) {
      const int yEnd = std::min(height, ty + kTile);
      const int xEnd = std::min(width, tx + kTile);
      for (int y = ty; y < yEnd; ++y) {
        std::uint8_t* to = resultRow(y);
        for (int x = tx; x < xEnd; ++x) {
          const int u = o.transpose ? y : x;
          const int v = o.transpose ? x : y;
          copyPixel(sourceRow(v), sourceX(u), to, static_cast<std::size_t>(x));
        }
      }
    }
  }
  return result;
}

// a * b / c rounded to nearest (halves up), at least 1; a side of the result, within int.
int ProportionalSide(std::int64_t a, std::int64_t b, std::int64_t c) {
  const Int128 side = (2 * Int128{a} * b + c) / (2 * Int128{c});
  if (side > INT_MAX) throw EImageError::TooLarge();
  return std::max(1, static_cast<int>(side));
}

// Where the resized picture goes: the new picture's size, the scaled source's place in it, and
// how each side of the source maps onto the scaled one.
struct Placement {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  AxisMap x;
  AxisMap y;
};

Placement PlaceResize(int w, int h, const FitSteps& steps) {
  const ResizeTo to = *steps.resize;
  Placement p;
  if (to.width == 0 || to.height == 0) {
    // One side given: the other follows the proportions.
    p.width = to.width != 0 ? to.width : ProportionalSide(w, to.height, h);
    p.height = to.height != 0 ? to.height : ProportionalSide(h, to.width, w);
    p.x = WholeAxis(w, p.width);
    p.y = WholeAxis(h, p.height);
    return p;
  }
  p.width = to.width;
  p.height = to.height;
  const std::int64_t W = to.width;
  const std::int64_t H = to.height;
  // W / w <= H / h: the width limits a contained picture and the height a covering one.
  const bool widthLimits = Int128{W} * h <= Int128{H} * w;
  switch (steps.fit) {
    case FitMode::Stretch:
      p.x = WholeAxis(w, W);
      p.y = WholeAxis(h, H);
      break;
    case FitMode::Contain: {
      const int innerW = widthLimits ? to.width : std::min(to.width, ProportionalSide(w, H, h));
      const int innerH = widthLimits ? std::min(to.height, ProportionalSide(h, W, w)) : to.height;
      p.left = (to.width - innerW) / 2;
      p.top = (to.height - innerH) / 2;
      p.x = WholeAxis(w, innerW);
      p.y = WholeAxis(h, innerH);
      break;
    }
    case FitMode::Cover:
      // The limiting side is scaled whole; the other by the same factor, its middle kept. With
      // the width limiting, the scale is W / w and new row j covers the source rows from
      // (h - H w / W) / 2 + j w / W: in units of 1 / (2W), start hW - Hw and step 2w.
      if (!widthLimits || Int128{W} * h == Int128{H} * w) {
        p.x = WholeAxis(w, W);
        p.y = {h, H, 2 * W, 2 * std::int64_t{w}, h * W - H * w};
      } else {
        p.y = WholeAxis(h, H);
        p.x = {w, W, 2 * H, 2 * std::int64_t{h}, w * H - W * h};
      }
      break;
  }
  return p;
}

// The index of a colour in a 1 or 4 bpp picture's table (null: none), if it holds it.
std::optional<unsigned> IndexOfColour(const TPaletteEntries* palette, int bitsPerPixel, RgbColour colour) {
  if (!palette) return std::nullopt;
  const TPaletteEntries& table = *palette;
  const std::size_t usable = std::min<std::size_t>(table.size(), std::size_t{1} << bitsPerPixel);
  for (std::size_t i = 0; i < usable; ++i) {
    if (table[i].peRed == colour.red && table[i].peGreen == colour.green && table[i].peBlue == colour.blue)
      return static_cast<unsigned>(i);
  }
  return std::nullopt;
}

// Paints the pixels of `picture` outside the area (left, top, width, height) with the colour
// (24 bpp) or the index.
void PaintAround(TBitmap& picture, int left, int top, int width, int height, RgbColour colour, unsigned index) {
  const bool rgb = picture.BitsPerPixel() == 24;
  const auto bits = static_cast<unsigned>(picture.BitsPerPixel());
  const auto paint = [&](std::uint8_t* row, int from, int to) {
    for (int x = from; x < to; ++x) {
      if (rgb) {
        std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        p[0] = colour.blue;
        p[1] = colour.green;
        p[2] = colour.red;
      } else {
        PutPackedPixel(row, static_cast<std::size_t>(x), bits, index);
      }
    }
  };
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    if (y < top || y >= top + height) {
      paint(row, 0, picture.Width());
    } else {
      paint(row, 0, left);
      paint(row, left + width, picture.Width());
    }
  }
}

// The resize of a w x h picture: where it goes, and whether the result keeps the picture's format
// (with the index the padding takes) or is 24 bpp.
struct ResizeShape {
  Placement place;
  bool padded = false;
  bool keepFormat = false;
  std::optional<unsigned> paddingIndex;
};

ResizeShape ShapeResize(int w, int h, int bitsPerPixel, const TPaletteEntries* palette, const FitSteps& steps) {
  if (w == 0 || h == 0) throw EFitRefused("a picture of " + SizeText(w, h) + " pixels cannot be resized");
  ResizeShape shape;
  shape.place = PlaceResize(w, h, steps);
  const Placement& p = shape.place;
  shape.padded = static_cast<int>(p.x.count) != p.width || static_cast<int>(p.y.count) != p.height;
  const bool indexed = bitsPerPixel != 24;
  if (steps.filter == ResizeFilter::Nearest) {
    // Indexed pixels stay indices when the padding has an index of its own.
    if (indexed && shape.padded) shape.paddingIndex = IndexOfColour(palette, bitsPerPixel, steps.background);
    shape.keepFormat = !indexed || !shape.padded || shape.paddingIndex;
  }
  return shape;
}

TBitmap Resized(const TBitmap& picture, const FitSteps& steps) {
  const ResizeShape shape = ShapeResize(picture.Width(), picture.Height(), picture.BitsPerPixel(),
                                        picture.Palette() ? &*picture.Palette() : nullptr, steps);
  const Placement& p = shape.place;
  const auto innerW = static_cast<int>(p.x.count);
  const auto innerH = static_cast<int>(p.y.count);
  const bool padded = shape.padded;

  if (steps.filter == ResizeFilter::Nearest) {
    const std::optional<unsigned> index = shape.paddingIndex;
    const bool keepFormat = shape.keepFormat;
    TBitmap result = keepFormat ? BlankLike(picture, p.width, p.height)
                                : TBitmap::MakeForDecoding(p.width, p.height, 24, pf24bit, {}, {});
    if (padded) PaintAround(result, p.left, p.top, innerW, innerH, steps.background, index.value_or(0));
    ResizeNearest(picture, p.x, p.y, result, p.left, p.top);
    return result;
  }
  TBitmap result = TBitmap::MakeForDecoding(p.width, p.height, 24, pf24bit, {}, {});
  if (padded) PaintAround(result, p.left, p.top, innerW, innerH, steps.background, 0);
  ResizeSmooth(picture, p.x, p.y, result, p.left, p.top);
  return result;
}

}  // namespace

std::string CropText(const CropArea& crop) {
  return SizeText(crop.width, crop.height) + "+" + std::to_string(crop.x) + "+" + std::to_string(crop.y);
}

namespace {

// The area a crop keeps of a w x h picture (all of it without one). Throws EFitRefused for a crop
// outside the picture.
CropArea CroppedArea(int w, int h, const FitSteps& steps) {
  if (!steps.crop) return {w, h, 0, 0};
  const CropArea& c = *steps.crop;
  const bool inside = c.width > 0 && c.height > 0 && c.x >= 0 && c.y >= 0 && std::int64_t{c.x} + c.width <= w &&
                      std::int64_t{c.y} + c.height <= h;
  if (!inside) throw EFitRefused("the crop " + CropText(c) + " lies outside the " + SizeText(w, h) + " picture");
  return c;
}

}  // namespace

FittedShape FitShapeOf(const PictureShape& picture, const FitSteps& steps) {
  if (steps.Empty()) return picture;
  if (!HeldDepth(picture.format, picture.bitsPerPixel))
    throw std::invalid_argument("fitting takes 1, 4 or 24 bpp pictures");
  const CropArea area = CroppedArea(picture.width, picture.height, steps);
  const bool transpose = OrientationOf(steps.rotate, steps.flip).transpose;
  FittedShape fitted = picture;
  fitted.width = transpose ? area.height : area.width;
  fitted.height = transpose ? area.width : area.height;
  if (steps.resize) {
    const ResizeShape shape = ShapeResize(fitted.width, fitted.height, picture.bitsPerPixel, picture.palette, steps);
    fitted.width = shape.place.width;
    fitted.height = shape.place.height;
    if (!shape.keepFormat) {
      fitted.format = pf24bit;
      fitted.bitsPerPixel = 24;
      fitted.palette = nullptr;
    }
  }
  return fitted;
}

TBitmap FitPicture(const TBitmap& picture, const FitSteps& steps) {
  if (steps.Empty()) return picture;
  CheckFormat(picture);
  const CropArea area = CroppedArea(picture.Width(), picture.Height(), steps);
  const Orientation orientation = OrientationOf(steps.rotate, steps.flip);
  TBitmap result = picture;
  if (steps.crop || !orientation.Identity()) result = Reoriented(picture, area, orientation);
  if (steps.resize) result = Resized(result, steps);
  return result;
}

}  // namespace tarnwick
