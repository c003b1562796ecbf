// Pictures decoded for display: any pixel format a file may hold, as 0xFFRRGGBB words. Qt-free, so
// that the fuzzer can run it on every picture it loads.
#pragma once

#include <cstdint>

#include "picture/bitmap.h"

namespace tarnwick {

// Row y of any loaded or built picture as 0xFFRRGGBB words (Qt's RGB32 layout), Width() of them:
// indexed pixels through their palette (an index past the palette shows black), 15/16/32 bpp
// pixels through their masks, each channel scaled to 0..255, run-length pictures as decoded.
// Throws EImageError(ScanLineRange) for a bad y.
void RenderRowRgb32(const TBitmap& bitmap, int y, std::uint32_t* out);

}  // namespace tarnwick
