/*
 * Opens regular files and reads them by position: OpenRegularFile checks the name first and the
 * open descriptor again through RegularFileSize, and both ReadAt forms end in one preadv loop.
 */
#include "files/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"
#include "picture/image_error.h"

namespace tarnwick {

FileDescriptor OpenRegularFile(const std::filesystem::path& path, std::uint64_t* size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EFileError::CannotOpen(path, errno);
  // A read-only open of a folder would succeed, so the reason is supplied here.
  if (S_ISDIR(st.st_mode)) throw EFileError::CannotOpen(path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw EImageError::StreamRead();
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) throw EFileError::CannotOpen(path, errno);
  // The name may have been given to something else meanwhile.
  const std::uint64_t bytes = RegularFileSize(file.get());
  // Set only after both checks, so a throw leaves the caller's value alone.
  if (size != nullptr) *size = bytes;
  return file;
}

std::uint64_t RegularFileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EImageError::StreamRead();
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t ReadAt(int fd, std::uint64_t offset, std::span<iovec> pieces) {
  return MovePieces(
      pieces,
      [fd, offset](const iovec* first, int count, std::uint64_t done) {
        // With offset 4096 and 100 bytes done, the next read starts at 4196.
        return ::preadv(fd, first, count, static_cast<off_t>(offset + done));
      },
      [](int) { throw EImageError::StreamRead(); });
}

std::uint64_t ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  iovec piece{into.data(), into.size()};
  return ReadAt(fd, offset, std::span(&piece, 1));
}

}  // namespace tarnwick
