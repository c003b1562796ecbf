// Where the readers take a file's bytes from: a ByteSource, read by position. The codecs know no
// other kind of input; memory is one source (MemorySource), a file on disk another (FileSource, in
// files/). Qt-free.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tarnwick {

// The bytes of one file, read by position. A source has a known size; it is never asked for bytes
// it was not meant to give, so a file source reads exactly what its readers ask for. Reads by
// position may come from several threads at once (the row readers of one picture, a band each).
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  virtual std::uint64_t size() const = 0;

  // Every byte, when the source already is memory: readers then use the bytes in place. Empty
  // otherwise.
  virtual std::span<const std::uint8_t> inMemory() const { return {}; }

  // Fills `buffers`, in order, with the bytes from `offset` on, until they are full or the source
  // ends; returns the number of bytes placed. Throws EImageError(StreamRead) when reading fails.
  virtual std::uint64_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> buffers) = 0;
};

// Bytes already in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t size() const override { return bytes_.size(); }
  std::span<const std::uint8_t> inMemory() const override { return bytes_; }
  std::uint64_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> buffers) override {
    std::uint64_t placed = 0;
    for (const std::span<std::uint8_t> buffer : buffers) {
      const std::uint64_t from = std::min<std::uint64_t>(offset + placed, bytes_.size());
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes_.size() - from));
      if (n > 0) std::memcpy(buffer.data(), bytes_.data() + from, n);
      placed += n;
      if (n < buffer.size()) break;
    }
    return placed;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace tarnwick
