// Reading and writing one pixel of a 1 or 4 bpp row, the leftmost pixel in the high bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// The index of pixel x of a row of `bits` (1 or 4) bits a pixel.
inline unsigned PackedPixel(const std::uint8_t* row, std::size_t x, unsigned bits) {
  if (bits == 1) return row[x >> 3] >> (7 - (x & 7)) & 1u;
  return (x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4u;
}

// Sets pixel x of such a row to `index`; the other pixels of its byte stay as they are.
inline void PutPackedPixel(std::uint8_t* row, std::size_t x, unsigned bits, unsigned index) {
  const unsigned mask = bits == 1 ? 0x1u : 0xFu;
  const unsigned shift = bits == 1 ? 7 - static_cast<unsigned>(x & 7) : (x & 1) != 0 ? 0u : 4u;
  std::uint8_t& byte = row[bits == 1 ? x >> 3 : x >> 1];
  byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (index & mask) << shift);
}

}  // namespace tarnwick
