// A regular file as a ByteSource: read by position, the descriptor's offset left alone.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/byte_reader.h"
#include "files/file_input.h"

namespace tarnwick {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  std::uint64_t size() const override { return size_; }

  std::uint64_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> buffers) override {
    iov_.clear();
    for (const std::span<std::uint8_t> b : buffers) {
      if (!b.empty()) iov_.push_back({b.data(), b.size()});
    }
    return ReadAt(fd_, offset, iov_);
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::vector<iovec> iov_;
};

}  // namespace tarnwick
