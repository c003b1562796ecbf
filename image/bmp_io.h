// The BMP file format: reading (with run-length decoding) and writing, and display decoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/bitmap.h"

namespace tarnwick {

// Decodes the bytes of a whole BMP file. An empty span gives an empty pfDevice bitmap.
// Throws EImageError: StreamRead, InvalidBitmap, TooLarge.
TBitmap DecodeBmp(std::span<const std::uint8_t> file);

// The bytes of the BMP file SaveToFile writes for `bitmap`.
std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap);

}  // namespace tarnwick
