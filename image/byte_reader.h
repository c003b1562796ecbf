// A bounded little-endian cursor over a file's bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image_error.h"

namespace tarnwick {

// Every read past the end throws EImageError(StreamRead); nothing is ever read or skipped beyond
// the bytes given. The one read allowed to come up short is takeUpTo(), for the pixel array whose
// missing tail counts as zero.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t position() const { return pos_; }
  std::uint64_t remaining() const { return bytes_.size() - pos_; }

  std::uint8_t u8() { return take(1)[0]; }
  std::uint16_t u16le() {
    const auto b = take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t u32le() {
    const auto b = take(4);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
  }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }

  void skip(std::uint64_t n) { take(n); }

  // Exactly n bytes, or StreamRead.
  std::span<const std::uint8_t> take(std::uint64_t n) {
    if (n > remaining()) throw EImageError::StreamRead();
    const auto out = bytes_.subspan(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
    pos_ += n;
    return out;
  }

  // At most n bytes: fewer when the data ends first.
  std::span<const std::uint8_t> takeUpTo(std::uint64_t n) { return take(std::min(n, remaining())); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

}  // namespace tarnwick
