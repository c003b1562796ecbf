// A regular file as a ByteSource: read by position, the descriptor's offset left alone.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "codecs/byte_source.h"
#include "files/descriptor.h"
#include "files/file_input.h"

namespace tarnwick {

class FileSource final : public ByteSource {
 public:
  // The regular file open as `fd`, of `size` bytes; the descriptor stays the caller's.
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  // The regular file open as `file`, which the source then owns. Throws EImageError(StreamRead)
  // when it is not a regular file (RegularFileSize).
  explicit FileSource(FileDescriptor file) : owned_(std::move(file)), fd_(owned_.get()), size_(RegularFileSize(fd_)) {}
  // The regular file open as `file`, of `size` bytes (as OpenRegularFile measured it), then owned.
  FileSource(FileDescriptor file, std::uint64_t size) : owned_(std::move(file)), fd_(owned_.get()), size_(size) {}

  // The regular file at `path`, opened once by OpenRegularFile (whose errors it throws).
  static std::shared_ptr<FileSource> Open(const std::filesystem::path& path) {
    std::uint64_t size = 0;
    FileDescriptor file = OpenRegularFile(path, &size);
    return std::make_shared<FileSource>(std::move(file), size);
  }

  std::uint64_t size() const override { return size_; }

  // pread: safe from several threads at once.
  std::uint64_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> buffers) override {
    std::vector<iovec> pieces;
    pieces.reserve(buffers.size());
    for (const std::span<std::uint8_t> b : buffers) {
      if (!b.empty()) pieces.push_back({b.data(), b.size()});
    }
    return ReadAt(fd_, offset, pieces);
  }

 private:
  FileDescriptor owned_;
  int fd_;
  std::uint64_t size_;
};

}  // namespace tarnwick
