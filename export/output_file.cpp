#include "export/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "export/hex_file.h"

namespace tarnwick::exporting {

namespace {

EInOutError FileError(const char* verb, const std::string& name, int errnoValue) {
  return EInOutError(std::string("Cannot ") + verb + " file \"" + name + "\". " + std::strerror(errnoValue));
}

}  // namespace

void WriteAll(int fd, const std::string& name, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError("write", name, errno);
    }
    // A regular file only takes nothing when the device cannot take more; avoid looping forever.
    if (written == 0) throw FileError("write", name, ENOSPC);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

OutputFile::OutputFile(const std::filesystem::path& path) : name_(path.string()) {
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw FileError("create", name_, errno);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) throw FileError("close", name_, errno);
}

}  // namespace tarnwick::exporting
