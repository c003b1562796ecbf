// Resampling a picture to another size: the exact area average, bilinear growth and nearest
// pixels. Internal to the fitting; FitPicture (convert/fit.h) is the entry.
#pragma once

#include <cstdint>

#include "picture/bitmap.h"

namespace tarnwick {

// How one side of the new picture lies over the source: new pixel i covers the source interval
// [start + i * step, start + (i + 1) * step), in units of 1/unit source pixel. Whole numbers, so
// that every weight is exact; all new pixels lie within the source's `source` pixels.
struct AxisMap {
  std::int64_t source = 0;  // source pixels, at least 1
  std::int64_t count = 0;   // new pixels
  std::int64_t unit = 1;
  std::int64_t step = 1;
  std::int64_t start = 0;
};

// The whole side of `source` pixels spread over `count` new ones.
constexpr AxisMap WholeAxis(std::int64_t source, std::int64_t count) { return {source, count, count, source, 0}; }

// Smooth resampling into the 24 bpp `target`, whose pixels (left + i, top + j) it writes for the
// x.count x y.count new pixels. Each axis on its own: shrinking (step >= unit) takes the exact
// area average, growing the bilinear blend of the two nearest source pixels (pixel centres
// aligned, clamped at the edges); both are exact fractions rounded to nearest, halves up. A 1 or
// 4 bpp source is read through its colour table (black past its end).
void ResizeSmooth(const TBitmap& source, const AxisMap& x, const AxisMap& y, TBitmap& target, int left, int top);

// The source pixel under each new pixel's centre. `target` holds the source's bits per pixel
// (indices copied) or 24 (the colours of a 1 or 4 bpp source through its table).
void ResizeNearest(const TBitmap& source, const AxisMap& x, const AxisMap& y, TBitmap& target, int left, int top);

}  // namespace tarnwick
