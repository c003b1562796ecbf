// How pictures that are not BMP files are loaded: the options every reader takes. Qt-free.
#pragma once

#include <algorithm>
#include <cstdint>

#include "picture/image_error.h"
#include "picture/palette.h"

namespace tarnwick {

struct PictureReadOptions {
  // What transparent pixels are laid over (alpha, a tRNS chunk, a GIF's transparent index) and
  // what a GIF's canvas shows outside its first image. peFlags is not used.
  tagPALETTEENTRY background{255, 255, 255, 0};
  // The largest pixel buffer the picture may have (rows of its bitmap); also bounds what the
  // decoders themselves hold (a progressive JPEG's coefficients). Never above kMaxPixelBytes;
  // smaller in the fuzzers.
  std::uint64_t maxPixelBytes = kMaxPixelBytes;

  // What a picture's rows and a decoder's buffers may take: maxPixelBytes, at most kMaxPixelBytes.
  std::uint64_t PixelByteLimit() const { return std::min(maxPixelBytes, kMaxPixelBytes); }
};

}  // namespace tarnwick
