// The readers on files. A file is read by position through the same stages as its bytes in memory,
// so only what the picture can use is read; a BMP file's rows go straight from the file into the
// bitmap's rows (preadv).
#include "files/picture_input.h"

#include <memory>

#include "files/file_input.h"
#include "files/file_source.h"

namespace tarnwick {

TBitmap DecodeBmpFile(int fd, std::uint64_t maxPixelBytes, PixelDataExtent* extent) {
  FileSource source(fd, RegularFileSize(fd));
  return DecodeBmp(source, maxPixelBytes, extent);
}

TBitmap ReadBmpFile(const std::filesystem::path& path, PixelDataExtent* extent) {
  const FileDescriptor file = OpenRegularFile(path);
  return DecodeBmpFile(file.get(), kMaxPixelBytes, extent);
}

TBitmap ReadPictureFile(const std::filesystem::path& path, const PictureReadOptions& options,
                        PixelDataExtent* extent, PictureFileFormat* format) {
  return DecodePicture(*FileSource::Open(path), options, extent, format);
}

PictureFrames ReadPictureFrames(const std::filesystem::path& path, const PictureReadOptions& options,
                                PixelDataExtent* extent, PictureFileFormat* format) {
  FileSource source(OpenRegularFile(path));
  return DecodePictureFrames(source, options, extent, format);
}

PictureProbe ProbePictureFile(const std::filesystem::path& path, const PictureReadOptions& options) {
  return ProbePicture(*FileSource::Open(path), options);
}

std::optional<PixelRows> OpenBmpPixelRows(const std::filesystem::path& path, std::uint64_t maxPixelBytes,
                                          std::size_t blockBytes) {
  std::shared_ptr<ByteSource> file;
  try {
    file = FileSource::Open(path);
  } catch (const EImageError&) {
    return std::nullopt;
  }
  return OpenBmpPixelRows(std::move(file), maxPixelBytes, blockBytes);
}

}  // namespace tarnwick
