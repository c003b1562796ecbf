/*
 * Builds the image errors. Stream, bitmap and scan line errors and an oversized picture have fixed
 * texts, while a failed open or create names the path and adds the system's reason, both worded by
 * Quoted.
 */
#include "image/image_error.h"

#include <cstring>

namespace tarnwick {

namespace {
// The error number is an argument, so the text does not depend on errno surviving later calls.
// With verb "open" and ENOENT it typically reads: Cannot open file "a.bmp". No such file or
// directory.
std::string Quoted(const char* verb, const std::filesystem::path& path, int errnoValue) {
  return std::string("Cannot ") + verb + " file \"" + path.string() + "\". " + std::strerror(errnoValue);
}
}  // namespace

EImageError EImageError::StreamRead() { return {ImageErrorKind::StreamRead, "Stream read error"}; }
EImageError EImageError::InvalidBitmap() { return {ImageErrorKind::InvalidBitmap, "Bitmap image is not valid"}; }
EImageError EImageError::StreamWrite() { return {ImageErrorKind::StreamWrite, "Stream write error"}; }
EImageError EImageError::ScanLineRange() { return {ImageErrorKind::ScanLineRange, "Scan line index out of range"}; }
EImageError EImageError::TooLarge() {
  return {ImageErrorKind::TooLarge, "The picture is too large: its pixels would take more than 1 GiB of memory"};
}
EImageError EImageError::CannotOpen(const std::filesystem::path& path, int errnoValue) {
  return {ImageErrorKind::CannotOpen, Quoted("open", path, errnoValue)};
}
EImageError EImageError::CannotCreate(const std::filesystem::path& path, int errnoValue) {
  return {ImageErrorKind::CannotCreate, Quoted("create", path, errnoValue)};
}

}  // namespace tarnwick
