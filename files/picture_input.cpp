// ReadBmpFile: the BMP reader on files. The file is read by position through the same stages as
// DecodeBmp, so only the headers, the kept colour table and the pixel data the picture can use are
// read; the rows go straight from the file into the bitmap's rows (preadv).
#include "codecs/bmp_format.h"
#include "codecs/bmp_io.h"
#include "files/file_input.h"
#include "files/file_source.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"

namespace tarnwick {

TBitmap DecodeBmpFile(int fd, std::uint64_t maxPixelBytes, PixelDataExtent* extent) {
  FileSource source(fd, RegularFileSize(fd));
  return bmp::Decode(source, maxPixelBytes, extent);
}

TBitmap ReadBmpFile(const std::filesystem::path& path, PixelDataExtent* extent) {
  const FileDescriptor file = OpenRegularFile(path);
  return DecodeBmpFile(file.get(), kMaxPixelBytes, extent);
}

}  // namespace tarnwick
