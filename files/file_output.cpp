#include "files/file_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include "files/file_error.h"
#include "picture/image_error.h"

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

// A hidden name in the folder of `file`, one of 2^48.
std::filesystem::path HiddenName(const std::filesystem::path& file, unsigned attempt) {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 32) ^ (attempt * 0x9E3779B97F4A7C15u);
  }
  char name[32];
  std::snprintf(name, sizeof name, ".tarnwick-%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFu));
  return file.parent_path() / name;
}

// Creates a new, empty file with a hidden unique name in the folder of `file`; its path goes to
// `temporary`. O_EXCL never opens an existing file or follows a link planted under that name.
// Returns the descriptor, or -1 with errno set.
int CreateBeside(const std::filesystem::path& file, std::filesystem::path& temporary) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary = HiddenName(file, attempt);
    // 0666 less the umask (or the folder's default ACL): what a plain open would give a new file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Creates a new file without a name in the folder of `file`: the system removes it with the
// process, however the process ends, until LinkBeside gives it a name. Returns the descriptor, or
// -1 with errno set; EOPNOTSUPP where the file system (or the system) has no such files.
int CreateUnnamed(const std::filesystem::path& file) {
  // Naming the file later goes through /proc (root may also name it without, but nobody else).
  if (::access("/proc/self/fd", X_OK) != 0 && ::geteuid() != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  int fd;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // A system without O_TMPFILE takes it for O_DIRECTORY (EISDIR) or refuses it (EINVAL).
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
}

// Gives the unnamed file `fd` a hidden unique name in the folder of `file`; the name goes to
// `temporary`. Returns false with errno set when it cannot.
bool LinkBeside(int fd, const std::filesystem::path& file, std::filesystem::path& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary = HiddenName(file, attempt);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, root can name the descriptor itself.
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST && errno != EINTR) break;
  }
  temporary.clear();
  return false;
}

// Secures `bytes` bytes of disk for the file `fd`, whose first `oldSize` bytes are old contents
// written over in place (0 for a new file). Returns 0 or the errno of the reason it cannot.
int ReserveSpace(int fd, std::uint64_t bytes, std::uint64_t oldSize, bool inPlace) {
  // The reservation keeps the file's size, so the system does not hold it to the file size limit:
  // that is checked here (without SIGXFSZ; the first write past the limit raises it).
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur) return EFBIG;
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EFBIG;
  // FALLOC_FL_KEEP_SIZE: the old contents stay exactly as they were, size included, until the
  // first write; the blocks past the end wait for the new contents.
  int result;
  do {
    result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  // A new file on a file system without fallocate needs nothing more: its writes report what
  // fails, and the target is untouched. Old contents that the new ones do not outgrow need no new
  // block.
  if (errno != EOPNOTSUPP || !inPlace || bytes <= oldSize) return errno == EOPNOTSUPP ? 0 : errno;
  // Otherwise the growth is written as zeros past the old end (never over the old contents) and
  // flushed, so a network file system reports missing space now; on failure the file is cut back.
  static const char zeros[64 * 1024] = {};
  int reason = 0;
  for (std::uint64_t at = oldSize; at < bytes && reason == 0;) {
    const ssize_t written = ::pwrite(fd, zeros, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, bytes - at)),
                                     static_cast<off_t>(at));
    if (written > 0) {
      at += static_cast<std::uint64_t>(written);
    } else if (written == 0 || errno != EINTR) {
      reason = written == 0 ? ENOSPC : errno;
    }
  }
  if (reason == 0 && ::fdatasync(fd) != 0) reason = errno;
  if (reason != 0) (void)::ftruncate(fd, static_cast<off_t>(oldSize));
  return reason;
}

int OpenInPlace(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FileOutput::FileOutput(const std::filesystem::path& target) : name_(target.string()) {
  const Resolved resolved = Resolve(target);
  final_ = resolved.path;
  // Anything else than a regular file or a free name (a device, a FIFO, a folder, a path that
  // cannot be looked up) is opened as before, and the system reports what stands in the way.
  const bool newName = resolved.error == ENOENT && !final_.filename().empty();
  const bool regular = resolved.error == 0 && S_ISREG(resolved.st.st_mode);
  if (!newName && !regular) {
    file_ = FileDescriptor(OpenInPlace(resolved.error == 0 ? final_ : target));
    if (!file_.valid()) throw EFileError::CannotCreate(name_, errno);
    return;
  }

  replaces_ = regular;
  // An existing file must be one we may write: a read-only or immutable file stays as it is, as
  // it did when it was opened for writing in place.
  FileDescriptor existing;
  struct stat old {};
  if (regular) {
    int fd;
    do {
      fd = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw EFileError::CannotCreate(name_, errno);
    existing = FileDescriptor(fd);
    if (::fstat(existing.get(), &old) != 0) throw EFileError::CannotCreate(name_, errno);
  }
  const auto writeInPlace = [&] {
    file_ = std::move(existing);
    way_ = Way::InPlace;
    oldSize_ = static_cast<std::uint64_t>(old.st_size);
  };
  // A new file would take only this name; the other names would keep the old contents.
  if (existing.valid() && old.st_nlink > 1) {
    writeInPlace();
    return;
  }

  way_ = Way::Unnamed;
  file_ = FileDescriptor(CreateUnnamed(final_));
  if (!file_.valid() && errno == EOPNOTSUPP) {
    way_ = Way::Named;
    file_ = FileDescriptor(CreateBeside(final_, temporary_));
  }
  if (!file_.valid()) {
    const int reason = errno;
    temporary_.clear();
    // A writable file in a folder that takes no new file is written in place, as before.
    if (existing.valid() && (reason == EACCES || reason == EPERM)) {
      writeInPlace();
      return;
    }
    throw EFileError::CannotCreate(name_, reason);
  }
  if (!existing.valid()) return;

  // The new file takes the old one's owner where the system allows it and its permission bits,
  // before it holds a byte. (Set-ID bits are not carried over: writing a file clears them too.)
  existing = FileDescriptor();
  if (::fchown(fd(), old.st_uid, old.st_gid) != 0) (void)::fchown(fd(), static_cast<uid_t>(-1), old.st_gid);
  if (::fchmod(fd(), old.st_mode & 0777) != 0) {
    const int reason = errno;
    file_ = FileDescriptor();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    throw EFileError::CannotCreate(name_, reason);
  }
}

FileOutput::~FileOutput() {
  file_ = FileDescriptor();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileOutput::Reserve(std::uint64_t bytes) {
  if (!file_.valid() || way_ == Way::Stream) return;
  const int reason = ReserveSpace(fd(), bytes, oldSize_, way_ == Way::InPlace);
  if (reason != 0) throw EFileError::CannotWrite(name_, reason);
}

void FileOutput::Commit() {
  Prepare();
  Name();
  Place();
}

void FileOutput::Prepare() {
  if (!file_.valid() || prepared_) return;
  // The new contents reach the disk before they take an existing file's place: after a power loss
  // the target holds either the old file or the whole new one. A file that replaces nothing is not
  // flushed: a power loss can only cost the new file itself, never one the user had, and the flush
  // would cost a journal commit per file, tripling a batch of new outputs. The folder is not
  // flushed after the rename either: that would only make the new name last sooner, not the
  // old-or-new promise hold. (On failure the destructor closes the file and removes a named one.)
  int reason = 0;
  if (way_ == Way::InPlace) {
    // Old contents past the new end go; the writes went in order from the start.
    const off_t written = ::lseek(fd(), 0, SEEK_CUR);
    if (written < 0 || ::ftruncate(fd(), written) != 0) reason = errno;
  }
  if (reason == 0 && way_ != Way::Stream && replaces_ && !flushed_ && ::fsync(fd()) != 0) reason = errno;
  if (reason != 0) throw EFileError::CannotWrite(name_, reason);
  prepared_ = true;
}

void FileOutput::Name() {
  if (!file_.valid() || named_) return;
  Prepare();
  // A new target is linked straight to the unnamed file in Place(); it needs no name before.
  if (way_ == Way::Unnamed && !replaces_) return;
  if (way_ == Way::Unnamed && !LinkBeside(fd(), final_, temporary_)) throw EFileError::CannotCreate(name_, errno);
  named_ = true;
  const int fd = file_.release();
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) throw EFileError::CannotClose(name_, errno);
}

void FileOutput::Place() {
  Name();
  if (file_.valid()) {
    // An unnamed file for a target that did not exist: one link gives it the target's name, with
    // no hidden name in between. Should a file of that name have appeared meanwhile, it is
    // replaced as any existing file would be.
    const std::string self = "/proc/self/fd/" + std::to_string(fd());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, final_.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        !(errno == ENOENT && ::linkat(fd(), "", AT_FDCWD, final_.c_str(), AT_EMPTY_PATH) == 0)) {
      if (errno != EEXIST) throw EFileError::CannotCreate(name_, errno);
      replaces_ = true;
      named_ = false;
      Name();
    } else {
      const int fd = file_.release();
      if (::close(fd) != 0 && errno != EINTR) {
        const int reason = errno;
        ::unlink(final_.c_str());
        throw EFileError::CannotClose(name_, reason);
      }
      return;
    }
  }
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), final_.c_str()) != 0) throw EFileError::CannotCreate(name_, errno);
  temporary_.clear();
}

void FileOutput::StartFlush() {
  if (file_.valid() && way_ != Way::Stream && replaces_) {
    (void)::sync_file_range(fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

void FileOutput::WriteInPlace(std::string_view bytes) {
  if (!file_.valid() || prepared_) return;
  if (way_ == Way::InPlace && ::lseek(fd(), 0, SEEK_SET) != 0) throw EFileError::CannotWrite(name_, errno);
  WriteAll(fd(), name_, bytes.data(), bytes.size());
}

}  // namespace tarnwick
