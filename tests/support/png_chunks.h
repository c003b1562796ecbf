// PNG chunks written byte by byte, their lengths and CRCs right: for files no encoder writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick::testing {

// CRC-32 of a chunk's type and data.
inline std::uint32_t PngCrc32(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// One chunk of type `type` (four letters) holding `data`.
inline std::vector<std::uint8_t> PngChunk(const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  const auto put32 = [&out](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(PngCrc32(out.data() + 4, out.size() - 4));
  return out;
}

// `png` with `chunk` put `count` times right after IHDR (which ends at byte 33).
inline std::vector<std::uint8_t> WithChunksAfterHeader(const std::vector<std::uint8_t>& png,
                                                       const std::vector<std::uint8_t>& chunk, int count) {
  std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);
  for (int i = 0; i < count; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

}  // namespace tarnwick::testing
