// ReadBmpFile: the BMP reader on files. The file is read by position through the same stages as
// DecodeBmp, so only the headers, the kept colour table and the pixel data the picture can use are
// read; the rows go straight from the file into the bitmap's rows (preadv).
#include <span>
#include <vector>

#include "image/bitmap.h"
#include "image/bmp_format.h"
#include "image/bmp_io.h"
#include "image/byte_reader.h"
#include "image/file_input.h"
#include "image/image_error.h"

namespace tarnwick {

namespace {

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
    return ReadAt(fd_, offset, iov_);
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::vector<iovec> iov_;
};

}  // namespace

TBitmap DecodeBmpFile(int fd, std::uint64_t maxPixelBytes, PixelDataExtent* extent) {
  FileSource source(fd, RegularFileSize(fd));
  return bmp::Decode(source, maxPixelBytes, extent);
}

TBitmap ReadBmpFile(const std::filesystem::path& path, PixelDataExtent* extent) {
  const FileDescriptor file = OpenRegularFile(path);
  return DecodeBmpFile(file.get(), kMaxPixelBytes, extent);
}

}  // namespace tarnwick
