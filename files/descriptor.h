// The one owner of an open descriptor and the one loop that moves a sequence of buffers through
// it, for the readers and the writers alike. Qt-free.
#pragma once

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tarnwick {

// The most buffers one readv or writev takes.
#ifdef IOV_MAX
inline constexpr std::size_t kMaxIoPieces = IOV_MAX;
#else
inline constexpr std::size_t kMaxIoPieces = 1024;
#endif

// Owns one open descriptor and closes it; -1 when it holds none. Move-only.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() noexcept;

 private:
  int fd_ = -1;
};

// Moves the bytes of `pieces`, in order, through `transfer(first, count, done)`: one readv- or
// writev-like call on at most kMaxIoPieces buffers from `first`, `done` bytes after the start,
// returning what it moved or -1 with errno set. Stops when every byte is moved or a call moves
// nothing; retries interrupted calls; calls `fail(errno)`, which throws, on any other error.
// Consumes `pieces` (a short transfer moves their starts on). Returns the bytes moved.
template <typename Transfer, typename Fail>
std::uint64_t MovePieces(std::span<iovec> pieces, Transfer&& transfer, Fail&& fail) {
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i < pieces.size()) {
    if (pieces[i].iov_len == 0) {
      ++i;
      continue;
    }
    const auto count = static_cast<int>(std::min(pieces.size() - i, kMaxIoPieces));
    const ssize_t moved = transfer(&pieces[i], count, total);
    if (moved < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (moved <= 0) break;
    total += static_cast<std::uint64_t>(moved);
    auto left = static_cast<std::size_t>(moved);
    while (i < pieces.size() && left >= pieces[i].iov_len) left -= pieces[i++].iov_len;
    if (left > 0) {
      pieces[i].iov_base = static_cast<char*>(pieces[i].iov_base) + left;
      pieces[i].iov_len -= left;
    }
  }
  return total;
}

// Writes all `size` bytes to the descriptor, retrying short writes and interrupted calls.
// Throws EImageError(CannotWrite) ("Cannot write file "<name>". <reason>") when a write fails.
void WriteAll(int fd, const std::string& name, const void* bytes, std::size_t size);

// The same for a sequence of buffers, written in order with writev. Consumes `pieces` (a short
// write moves their starts on). Throws as WriteAll.
void WriteAllPieces(int fd, const std::string& name, std::span<iovec> pieces);

}  // namespace tarnwick
