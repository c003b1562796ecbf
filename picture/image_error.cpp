#include "picture/image_error.h"

#include <cstring>

namespace tarnwick {

namespace {
// The one builder of the file errors' texts.
EImageError FileError(ImageErrorKind kind, const char* verb, const std::filesystem::path& path, int errnoValue) {
  return {kind, std::string("Cannot ") + verb + " file \"" + path.string() + "\". " + std::strerror(errnoValue)};
}
}  // namespace

EImageError EImageError::StreamRead() { return {ImageErrorKind::StreamRead, "Stream read error"}; }
EImageError EImageError::InvalidBitmap() { return {ImageErrorKind::InvalidBitmap, "Bitmap image is not valid"}; }
EImageError EImageError::ScanLineRange() { return {ImageErrorKind::ScanLineRange, "Scan line index out of range"}; }
EImageError EImageError::TooLarge() {
  return {ImageErrorKind::TooLarge, "The picture is too large: its pixels would take more than 1 GiB of memory"};
}
EImageError EImageError::Damaged(const char* formatName, const std::string& what) {
  return {ImageErrorKind::DamagedFile, std::string(formatName) + " file is damaged: " + what};
}
EImageError EImageError::CannotOpen(const std::filesystem::path& path, int errnoValue) {
  return FileError(ImageErrorKind::CannotOpen, "open", path, errnoValue);
}
EImageError EImageError::CannotCreate(const std::filesystem::path& path, int errnoValue) {
  return FileError(ImageErrorKind::CannotCreate, "create", path, errnoValue);
}
EImageError EImageError::CannotWrite(const std::filesystem::path& path, int errnoValue) {
  return FileError(ImageErrorKind::CannotWrite, "write", path, errnoValue);
}
EImageError EImageError::CannotClose(const std::filesystem::path& path, int errnoValue) {
  return FileError(ImageErrorKind::CannotClose, "close", path, errnoValue);
}

}  // namespace tarnwick
