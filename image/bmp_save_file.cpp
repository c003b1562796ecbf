// TBitmap::SaveToFile: the BMP writer on files. The rows go straight from the bitmap to the file
// (writev); the headers come from EncodeHeaders, so the bytes are those of EncodeBmp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "image/bitmap.h"
#include "image/bmp_format.h"
#include "image/bmp_io.h"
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
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes all the buffers in order. Consumes the iovecs. Throws StreamWrite.
void WriteVector(int fd, std::span<iovec> iov) {
  std::size_t i = 0;
  while (i < iov.size()) {
    const auto count = static_cast<int>(std::min(iov.size() - i, kMaxIov));
    const ssize_t r = ::writev(fd, &iov[i], count);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw EImageError::StreamWrite();
    auto left = static_cast<std::size_t>(r);
    while (i < iov.size() && left >= iov[i].iov_len) left -= iov[i++].iov_len;
    if (left > 0) {
      iov[i].iov_base = static_cast<char*>(iov[i].iov_base) + left;
      iov[i].iov_len -= left;
    }
  }
}

}  // namespace

void TBitmap::SaveToFile(const std::filesystem::path& path) const {
  std::vector<std::uint8_t> headers = bmp::EncodeHeaders(*this);
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (file.get() < 0) throw EImageError::CannotCreate(path, errno);

  // Rows bottom first, straight from the bitmap. The bytes after a row's last whole pixel byte
  // (at most 4) go out through a copy whose padding bits are cleared, whatever the row holds.
  const std::size_t stride = Stride();
  const std::uint64_t rowBits = static_cast<std::uint64_t>(Width()) * BitsPerPixel();
  const auto whole = static_cast<std::size_t>(rowBits / 8);
  const std::size_t tail = stride - whole;
  std::vector<iovec> iov;
  iov.reserve(kMaxIov);
  std::vector<std::array<std::uint8_t, 4>> tails(kMaxIov);
  std::size_t tailsUsed = 0;
  iov.push_back({headers.data(), headers.size()});
  const int rows = stride == 0 ? 0 : Height();
  for (int y = rows - 1; y >= 0; --y) {
    if (iov.size() + 2 > kMaxIov) {
      WriteVector(file.get(), iov);
      iov.clear();
      tailsUsed = 0;
    }
    const std::uint8_t* row = ScanLine(y);
    if (whole > 0) iov.push_back({const_cast<std::uint8_t*>(row), whole});
    if (tail > 0) {
      std::uint8_t* copy = tails[tailsUsed++].data();
      std::memcpy(copy, row + whole, tail);
      bmp::ClearPadding(rowBits % 8, copy, tail);
      iov.push_back({copy, tail});
    }
  }
  WriteVector(file.get(), iov);
  if (::close(file.release()) != 0) throw EImageError::StreamWrite();
}

}  // namespace tarnwick
