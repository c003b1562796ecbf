// A bounded little-endian cursor over a file's bytes, from a span or any ByteSource.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codecs/byte_source.h"
#include "picture/image_error.h"

namespace tarnwick {

// Reads the part [begin, begin + length) of a source, or a span of bytes. Every read past that
// part (or past the source's end) throws EImageError(StreamRead); nothing is ever read or skipped
// beyond it. The one read allowed to come up short is takeUpTo(), for the pixel array whose
// missing tail counts as zero.
//
// Over a source that is not memory, each byte is read once, when it is first asked for, and only
// then: skip() reads nothing, take() and peekUpTo() read what they return and no more.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : end_(bytes.size()), window_(bytes) {}

  ByteReader(ByteSource& source, std::uint64_t begin, std::uint64_t length)
      : pos_(std::min(begin, source.size())), end_(pos_ + std::min(length, source.size() - pos_)) {
    if (!source.inMemory().empty()) {
      window_ = source.inMemory();  // all of it: nothing is ever read
    } else {
      source_ = &source;
      windowStart_ = pos_;
    }
  }

  // The offset in the source (or span) of the next byte.
  std::uint64_t position() const { return pos_; }
  std::uint64_t remaining() const { return end_ - pos_; }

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

  void skip(std::uint64_t n) {
    if (n > remaining()) throw EImageError::StreamRead();
    pos_ += n;
  }

  // Exactly n bytes, or StreamRead. Over a file the bytes stay valid until the next read, so take
  // small structures (a header, a colour table of at most 256 entries, a run).
  std::span<const std::uint8_t> take(std::uint64_t n) {
    if (n > remaining()) throw EImageError::StreamRead();
    const auto out = peekUpTo(n);
    pos_ += n;
    return out;
  }

  // At most n bytes: fewer when the data ends first.
  std::span<const std::uint8_t> takeUpTo(std::uint64_t n) { return take(std::min(n, remaining())); }

  // The next bytes, at most n, without moving on (skip() then moves on): for decoding a piece of
  // data in place. Valid until the next read.
  std::span<const std::uint8_t> peekUpTo(std::uint64_t n) {
    n = std::min(n, remaining());
    if (pos_ + n > windowStart_ + window_.size()) Fill(n);
    return window_.subspan(static_cast<std::size_t>(pos_ - windowStart_), static_cast<std::size_t>(n));
  }

  // Fills `buffers` in order with the next bytes, as far as the data goes; returns how many bytes
  // were placed. Large reads (the rows of a picture) go straight from the file into the buffers.
  std::uint64_t takeUpTo(std::span<const std::span<std::uint8_t>> buffers) {
    std::uint64_t placed = 0;
    std::size_t i = 0;
    std::size_t offsetInBuffer = 0;
    // First what is held already; over memory that is everything.
    for (; i < buffers.size() && pos_ < windowStart_ + window_.size() && pos_ < end_; offsetInBuffer = 0, ++i) {
      const std::uint64_t held = std::min(windowStart_ + window_.size(), end_) - pos_;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffers[i].size(), held));
      if (n > 0) std::memcpy(buffers[i].data(), window_.data() + (pos_ - windowStart_), n);
      pos_ += n;
      placed += n;
      if (n < buffers[i].size()) {
        offsetInBuffer = n;
        break;
      }
    }
    if (source_ == nullptr || i == buffers.size() || remaining() == 0) return placed;
    // Then the rest from the source, cut to what is left of the part.
    std::vector<std::span<std::uint8_t>> rest;
    std::uint64_t wanted = 0;
    for (; i < buffers.size() && wanted < remaining(); offsetInBuffer = 0, ++i) {
      const auto n = static_cast<std::size_t>(
          std::min<std::uint64_t>(buffers[i].size() - offsetInBuffer, remaining() - wanted));
      rest.push_back(buffers[i].subspan(offsetInBuffer, n));
      wanted += n;
    }
    const std::uint64_t got = source_->readAt(pos_, rest);
    pos_ += got;
    return placed + got;
  }

 private:
  // Makes the next n bytes (n <= remaining()) held: the ones held already move to the front of the
  // buffer, the others are read after them.
  void Fill(std::uint64_t n) {
    const std::uint64_t offset = pos_ - windowStart_;
    const std::size_t held = offset < window_.size() ? window_.size() - static_cast<std::size_t>(offset) : 0;
    if (buffer_.size() < n) buffer_.resize(static_cast<std::size_t>(n));
    if (held > 0) std::memmove(buffer_.data(), buffer_.data() + offset, held);
    const std::span<std::uint8_t> into(buffer_.data() + held, static_cast<std::size_t>(n) - held);
    const std::uint64_t got = held + source_->readAt(pos_ + held, std::span(&into, 1));
    if (got < n) throw EImageError::StreamRead();  // the file got shorter while being read
    window_ = std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(got));
    windowStart_ = pos_;
  }

  ByteSource* source_ = nullptr;  // null when every byte is in window_
  std::uint64_t pos_ = 0;
  std::uint64_t end_ = 0;
  std::span<const std::uint8_t> window_;  // the bytes held, from windowStart_ on; in buffer_ for a file
  std::uint64_t windowStart_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace tarnwick
