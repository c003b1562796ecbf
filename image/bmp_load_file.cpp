// TBitmap::LoadFromFile: the BMP reader on files. The pixel rows go straight from the file into
// the bitmap's rows (preadv), so a large picture is copied once, like reading the file itself;
// everything else goes through the same decoding as DecodeBmp.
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
#include <optional>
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

// The first bytes read of a file: its headers and colour table, unless they are absurdly large.
constexpr std::size_t kHeadBytes = 64 * 1024;

// A stream without a size (pipe, device) is read up to this many bytes: more than any picture
// that can load, short of an endless device.
constexpr std::uint64_t kMaxStreamBytes = kMaxPixelBytes + (std::uint64_t{16} << 20);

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

// Reads into the buffers in order, starting at `offset`; returns the bytes read, fewer than asked
// only at the end of the file. Consumes the iovecs. Throws StreamRead.
std::uint64_t ReadVectorAt(int fd, std::span<iovec> iov, std::uint64_t offset) {
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i < iov.size()) {
    const auto count = static_cast<int>(std::min(iov.size() - i, kMaxIov));
    const ssize_t r = ::preadv(fd, &iov[i], count, static_cast<off_t>(offset + total));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw EImageError::StreamRead();
    }
    if (r == 0) break;
    total += static_cast<std::uint64_t>(r);
    auto left = static_cast<std::size_t>(r);
    while (i < iov.size() && left >= iov[i].iov_len) left -= iov[i++].iov_len;
    if (left > 0) {
      iov[i].iov_base = static_cast<char*>(iov[i].iov_base) + left;
      iov[i].iov_len -= left;
    }
  }
  return total;
}


std::vector<std::uint8_t> ReadAt(int fd, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  iovec iov{bytes.data(), bytes.size()};
  bytes.resize(static_cast<std::size_t>(ReadVectorAt(fd, std::span(&iov, 1), offset)));
  return bytes;
}

// A pipe or device, read to its end (or kMaxStreamBytes). Stops as soon as the bytes cannot be
// a BMP file, so that an endless device is refused rather than read on.
std::vector<std::uint8_t> ReadStream(int fd) {
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < kMaxStreamBytes) {
    const std::size_t old = bytes.size();
    bytes.resize(old + std::min<std::uint64_t>(kHeadBytes, kMaxStreamBytes - old));
    const ssize_t r = ::read(fd, bytes.data() + old, bytes.size() - old);
    bytes.resize(old + static_cast<std::size_t>(std::max<ssize_t>(r, 0)));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw EImageError::StreamRead();
    }
    if (r == 0) break;
    if (bytes.size() >= bmp::kFileHeaderSize && (bytes[0] != 'B' || bytes[1] != 'M')) break;
  }
  return bytes;
}

// The layout from the first bytes of a larger file; nullopt when the headers or the colour table
// go on past them (the whole file decides then).
std::optional<bmp::BmpLayout> LayoutFromHead(std::span<const std::uint8_t> head) {
  ByteReader in(head);
  try {
    return bmp::ReadLayout(in);
  } catch (const EImageError& e) {
    if (e.kind() != ImageErrorKind::StreamRead) throw;  // decided by bytes inside the head
    return std::nullopt;
  }
}

// Reads the rows of an uncompressed picture from a file of `size` bytes straight into `picture`
// (whose rows are zero), in file order, up to kMaxIov rows a call; rows that follow each other in
// memory (top row first) join into one buffer. Rows the file does not reach stay zero.
void ReadRowsInPlace(int fd, const bmp::BmpLayout& layout, std::uint64_t size, TBitmap& picture) {
  const std::uint64_t available = std::min(layout.pixelArrayLength, size - layout.pixelOffset);
  const auto rows = static_cast<std::uint64_t>(layout.height);
  const bool padded = layout.rowBits != layout.stride * 8;
  std::vector<iovec> iov;
  iov.reserve(std::min<std::uint64_t>(rows, kMaxIov));
  for (std::uint64_t first = 0; first < rows;) {
    iov.clear();
    std::uint64_t asked = 0;
    std::uint64_t next = first;
    for (; next < rows && iov.size() < kMaxIov; ++next) {
      const std::size_t n = bmp::StoredRowBytes(layout, available, next);
      if (n == 0) break;
      std::uint8_t* row = picture.ScanLine(layout.RowOfStored(next));
      if (!iov.empty() && static_cast<std::uint8_t*>(iov.back().iov_base) + iov.back().iov_len == row) {
        iov.back().iov_len += n;
      } else {
        iov.push_back({row, n});
      }
      asked += n;
    }
    if (iov.empty()) return;
    const std::uint64_t got = ReadVectorAt(fd, iov, layout.pixelOffset + first * layout.stride);
    if (padded) {
      for (std::uint64_t i = first; i < next; ++i) {
        const std::size_t n = bmp::StoredRowBytes(layout, got, i - first);
        if (n == 0) break;
        bmp::ClearPadding(layout.rowBits, picture.ScanLine(layout.RowOfStored(i)), n);
      }
    }
    if (got < asked) return;  // the file ended early
    first = next;
  }
}

// A regular file of `size` bytes. Small files are read whole at once. Otherwise the headers and
// colour table are read and checked first, then the rows of an uncompressed picture are read in
// place; run-length files, and files whose headers do not fit the first read, are read whole and
// decoded from memory.
TBitmap LoadRegularFile(int fd, std::uint64_t size) {
  const std::vector<std::uint8_t> head = ReadAt(fd, 0, std::min<std::uint64_t>(size, kHeadBytes));
  if (head.size() == size || head.empty()) return DecodeBmp(head);
  const std::optional<bmp::BmpLayout> layout = LayoutFromHead(head);
  if (!layout || layout->runLength()) return DecodeBmp(ReadAt(fd, 0, size));
  TBitmap picture = bmp::NewPicture(*layout);
  ReadRowsInPlace(fd, *layout, size, picture);
  return picture;
}

}  // namespace

void TBitmap::LoadFromFile(const std::filesystem::path& path) {
  // Non-blocking open: opening a pipe without a writer must not hang.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) throw EImageError::CannotOpen(path, errno);
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) throw EImageError::CannotOpen(path, errno);
  if (S_ISDIR(st.st_mode)) throw EImageError::CannotOpen(path, EISDIR);

  TBitmap picture;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    picture = LoadRegularFile(file.get(), static_cast<std::uint64_t>(st.st_size));
  } else {
    // Pipes and devices, and files that report no size (/proc): read what comes.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    picture = DecodeBmp(ReadStream(file.get()));
  }
  *this = std::move(picture);
}

}  // namespace tarnwick
