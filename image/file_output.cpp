#include "image/file_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>

#include "image/image_error.h"

namespace tarnwick {

bool FileExists(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

namespace {

// The kernel follows at most 40 links in one path name; so do we.
constexpr int kMaxLinks = 40;

// The file a target names once its symbolic links are followed, and what lstat said of it.
struct Resolved {
  std::filesystem::path path;
  int error = 0;  // 0: found, st holds its status
  struct stat st {};
};

Resolved Resolve(const std::filesystem::path& target) {
  Resolved r{target};
  for (int links = 0;; ++links) {
    if (::lstat(r.path.c_str(), &r.st) != 0) {
      r.error = errno;
      return r;
    }
    if (!S_ISLNK(r.st.st_mode)) return r;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(r.path, error);
    if (error || links == kMaxLinks) {
      r.error = error ? error.value() : ELOOP;
      return r;
    }
    // A relative link is relative to the folder that holds it.
    r.path = next.is_absolute() ? next : r.path.parent_path() / next;
  }
}

// Creates a new, empty file with a hidden unique name in the folder of `file`; its path goes to
// `temporary`. O_EXCL never opens an existing file or follows a link planted under that name.
// Returns the descriptor, or -1 with errno set.
int CreateBeside(const std::filesystem::path& file, std::filesystem::path& temporary) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
      bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (static_cast<std::uint64_t>(::getpid()) << 32) ^ (attempt * 0x9E3779B97F4A7C15u);
    }
    char name[32];
    std::snprintf(name, sizeof name, ".tarnwick-%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFu));
    temporary = file.parent_path() / name;
    // 0666 less the umask (or the folder's default ACL): what a plain open would give a new file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
  errno = EEXIST;
  return -1;
}

int OpenInPlace(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

void WriteAll(int fd, const std::string& name, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = ::write(fd, at, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw EImageError::CannotWrite(name, errno);
    }
    // A file only takes nothing when its device cannot take more; avoid looping forever.
    if (written == 0) throw EImageError::CannotWrite(name, ENOSPC);
    at += written;
    size -= static_cast<std::size_t>(written);
  }
}

void WriteAllPieces(int fd, const std::string& name, std::span<iovec> pieces) {
  std::size_t i = 0;
  while (i < pieces.size()) {
    const auto count = static_cast<int>(std::min(pieces.size() - i, kMaxWritePieces));
    const ssize_t written = ::writev(fd, &pieces[i], count);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw EImageError::CannotWrite(name, errno);
    }
    if (written == 0) throw EImageError::CannotWrite(name, ENOSPC);
    auto left = static_cast<std::size_t>(written);
    while (i < pieces.size() && left >= pieces[i].iov_len) left -= pieces[i++].iov_len;
    if (left > 0) {
      pieces[i].iov_base = static_cast<char*>(pieces[i].iov_base) + left;
      pieces[i].iov_len -= left;
    }
  }
}

FileOutput::FileOutput(const std::filesystem::path& target) : name_(target.string()) {
  const Resolved resolved = Resolve(target);
  final_ = resolved.path;
  // Anything else than a regular file or a free name (a device, a FIFO, a folder, a path that
  // cannot be looked up) is opened as before, and the system reports what stands in the way.
  const bool newName = resolved.error == ENOENT && !final_.filename().empty();
  const bool regular = resolved.error == 0 && S_ISREG(resolved.st.st_mode);
  if (!newName && !regular) {
    fd_ = OpenInPlace(resolved.error == 0 ? final_ : target);
    if (fd_ < 0) throw EImageError::CannotCreate(name_, errno);
    return;
  }

  // An existing file must be one we may write: a read-only or immutable file stays as it is, as
  // it did when it was opened for writing in place.
  int existing = -1;
  if (regular) {
    do {
      existing = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } while (existing < 0 && errno == EINTR);
    if (existing < 0) throw EImageError::CannotCreate(name_, errno);
  }

  fd_ = CreateBeside(final_, temporary_);
  if (fd_ < 0) {
    const int reason = errno;
    temporary_.clear();
    // A writable file in a folder that takes no new file is written in place, as before.
    if (existing >= 0 && (reason == EACCES || reason == EPERM) && ::ftruncate(existing, 0) == 0) {
      fd_ = existing;
      return;
    }
    if (existing >= 0) ::close(existing);
    throw EImageError::CannotCreate(name_, reason);
  }
  if (existing < 0) return;

  // The new file takes the old one's owner where the system allows it and its permission bits,
  // before it holds a byte. (Set-ID bits are not carried over: writing a file clears them too.)
  struct stat old {};
  int reason = ::fstat(existing, &old) == 0 ? 0 : errno;
  ::close(existing);
  if (reason == 0) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd_, old.st_mode & 0777) != 0) reason = errno;
  }
  if (reason != 0) {
    ::close(std::exchange(fd_, -1));
    ::unlink(temporary_.c_str());
    throw EImageError::CannotCreate(name_, reason);
  }
}

FileOutput::~FileOutput() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileOutput::Commit() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) throw EImageError::CannotClose(name_, errno);
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), final_.c_str()) != 0) throw EImageError::CannotCreate(name_, errno);
  temporary_.clear();
}

}  // namespace tarnwick
