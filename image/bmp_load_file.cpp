// TBitmap::LoadFromFile: the BMP reader on files. The file is read by position through the same
// stages as DecodeBmp, so only the headers, the kept colour table and the pixel data the picture
// can use are read; the rows go straight from the file into the bitmap's rows (preadv).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <span>
#include <utility>
#include <vector>

#include "image/bitmap.h"
#include "image/bmp_format.h"
#include "image/bmp_io.h"
#include "image/byte_reader.h"
#include "image/image_error.h"

namespace tarnwick {

namespace {

#ifdef IOV_MAX
constexpr std::size_t kMaxIov = IOV_MAX;
#else
constexpr std::size_t kMaxIov = 1024;
#endif

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A regular file of a known size, read by position (the descriptor's offset is left alone).
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  std::uint64_t size() const override { return size_; }

  std::uint64_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> buffers) override {
    iov_.clear();
    for (const std::span<std::uint8_t> b : buffers) {
      if (!b.empty()) iov_.push_back({b.data(), b.size()});
    }
    return ReadVectorAt(offset);
  }

 private:
  // Reads into iov_ in order, starting at `offset`, up to kMaxIov buffers a call; returns the bytes
  // read, fewer than asked only at the end of the file. Throws StreamRead.
  std::uint64_t ReadVectorAt(std::uint64_t offset) {
    std::uint64_t total = 0;
    std::size_t i = 0;
    while (i < iov_.size()) {
      const auto count = static_cast<int>(std::min(iov_.size() - i, kMaxIov));
      const ssize_t r = ::preadv(fd_, &iov_[i], count, static_cast<off_t>(offset + total));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw EImageError::StreamRead();
      }
      if (r == 0) break;
      total += static_cast<std::uint64_t>(r);
      auto left = static_cast<std::size_t>(r);
      while (i < iov_.size() && left >= iov_[i].iov_len) left -= iov_[i++].iov_len;
      if (left > 0) {
        iov_[i].iov_base = static_cast<char*>(iov_[i].iov_base) + left;
        iov_[i].iov_len -= left;
      }
    }
    return total;
  }

  int fd_;
  std::uint64_t size_;
  std::vector<iovec> iov_;
};

}  // namespace

TBitmap DecodeBmpFile(int fd, std::uint64_t maxPixelBytes) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EImageError::StreamRead();
  FileSource source(fd, static_cast<std::uint64_t>(st.st_size));
  return bmp::Decode(source, maxPixelBytes);
}

void TBitmap::LoadFromFile(const std::filesystem::path& path) {
  // Only regular files are read. A pipe or a device has no size to read by, may never end (or
  // never start: a pipe whose writer writes nothing would block the window); it is refused before
  // it is even opened, since opening some devices already does something. The open itself is
  // non-blocking in case the name is swapped for a pipe meanwhile; the descriptor is checked again.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) throw EImageError::CannotOpen(path, errno);
  if (S_ISDIR(st.st_mode)) throw EImageError::CannotOpen(path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw EImageError::StreamRead();
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) throw EImageError::CannotOpen(path, errno);
  *this = DecodeBmpFile(file.get());
}

}  // namespace tarnwick
