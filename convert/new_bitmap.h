// The blank bitmaps the conversions draw into. Internal to the conversions.
#pragma once

#include "picture/bitmap.h"

namespace tarnwick {

// A new bitmap of `format` and the given size: all white, with the default palette of the format.
// The format is given first, while the bitmap is still empty: sizing a bitmap without a format
// would first allocate and whiten 24-bit rows only to drop them when the format is set, and the
// bitmap ends up the same either way.
inline TBitmap NewWhiteBitmap(TPixelFormat format, int width, int height) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(format);
  bitmap.SetHeight(height);
  bitmap.SetWidth(width);
  return bitmap;
}

}  // namespace tarnwick
