/*
 * Opens regular files for reading and fills caller buffers from a given position with preadv,
 * which leaves the descriptor's own offset alone. OpenRegularFile returns an owning
 * FileDescriptor; RegularFileSize and ReadAt only borrow the number. An early end of file shows as
 * a short count from ReadAt, while a failed read throws StreamRead.
 */
#include "image/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "image/image_error.h"

namespace tarnwick {

namespace {

#ifdef IOV_MAX
constexpr std::size_t kMaxReadPieces = IOV_MAX;
#else
constexpr std::size_t kMaxReadPieces = 1024;
#endif

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::release() noexcept { return std::exchange(fd_, -1); }

FileDescriptor OpenRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EImageError::CannotOpen(path, errno);
  // A read-only open of a folder would succeed, so it is refused here with EISDIR as the reason.
  if (S_ISDIR(st.st_mode)) throw EImageError::CannotOpen(path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw EImageError::StreamRead();
  // If the name now leads to a FIFO, O_NONBLOCK keeps open from waiting for a writer.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) throw EImageError::CannotOpen(path, errno);
  RegularFileSize(file.get());  // the name may have been given to something else meanwhile
  return file;
}

std::uint64_t RegularFileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EImageError::StreamRead();
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t ReadAt(int fd, std::uint64_t offset, std::span<iovec> pieces) {
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i < pieces.size()) {
    // With a non-empty buffer first, a result of 0 means end of file; a batch of empty ones would
    // also give 0.
    if (pieces[i].iov_len == 0) {
      ++i;
      continue;
    }
    const auto count = static_cast<int>(std::min(pieces.size() - i, kMaxReadPieces));
    const ssize_t r = ::preadv(fd, &pieces[i], count, static_cast<off_t>(offset + total));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw EImageError::StreamRead();
    }
    if (r == 0) break;
    total += static_cast<std::uint64_t>(r);
    auto left = static_cast<std::size_t>(r);
    while (i < pieces.size() && left >= pieces[i].iov_len) left -= pieces[i++].iov_len;
    // For buffers of 100 and 50 bytes and a read of 120, left is 20 here: the second buffer moves
    // on 20 bytes and has 30 to go.
    if (left > 0) {
      pieces[i].iov_base = static_cast<char*>(pieces[i].iov_base) + left;
      pieces[i].iov_len -= left;
    }
  }
  return total;
}

std::uint64_t ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  iovec piece{into.data(), into.size()};
  return ReadAt(fd, offset, std::span(&piece, 1));
}

}  // namespace tarnwick
