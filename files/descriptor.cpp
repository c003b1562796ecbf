/*
 * Closes the descriptor an owner holds, passes it between owners by leaving -1 behind, and sends
 * both forms of write through MovePieces, which uses up the buffer list as it goes.
 */
#include "files/descriptor.h"

#include <utility>

#include "files/file_error.h"
#include "picture/image_error.h"

namespace tarnwick {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if overwritten; on self-assignment, closing it would
    // leave a closed number in use.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::release() noexcept { return std::exchange(fd_, -1); }

void WriteAll(int fd, const std::string& name, const void* bytes, std::size_t size) {
  iovec piece{const_cast<void*>(bytes), size};
  WriteAllPieces(fd, name, std::span(&piece, 1));
}

void WriteAllPieces(int fd, const std::string& name, std::span<iovec> pieces) {
  // Summed first, because MovePieces shrinks iov_len after a short write. If 6 of 10 bytes went
  // out before a call took nothing, 6 < 10 reports ENOSPC.
  std::uint64_t size = 0;
  for (const iovec& piece : pieces) size += piece.iov_len;
  const std::uint64_t written = MovePieces(
      pieces, [fd](const iovec* first, int count, std::uint64_t) { return ::writev(fd, first, count); },
      [&name](int reason) { throw EFileError::CannotWrite(name, reason); });
  // A file only takes nothing when its device cannot take more; avoid looping forever.
  if (written < size) throw EFileError::CannotWrite(name, ENOSPC);
}

}  // namespace tarnwick
