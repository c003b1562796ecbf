// Reading and writing one pixel of a 1 or 4 bpp row. Internal to the conversions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// The index of pixel x of a row of 1 or 4 bits a pixel, the leftmost pixel in the high bits.
inline unsigned PackedPixel(const std::uint8_t* row, std::size_t x, unsigned bits) {
  const std::size_t perByte = 8 / bits;
  const unsigned shift = 8 - bits * static_cast<unsigned>(1 + x % perByte);
  return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// Sets pixel x of such a row to `index`; the other pixels of its byte stay as they are.
inline void PutPackedPixel(std::uint8_t* row, std::size_t x, unsigned bits, unsigned index) {
  const std::size_t perByte = 8 / bits;
  const unsigned shift = 8 - bits * static_cast<unsigned>(1 + x % perByte);
  const unsigned mask = (1u << bits) - 1;
  std::uint8_t& byte = row[x / perByte];
  byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (index & mask) << shift);
}

}  // namespace tarnwick
