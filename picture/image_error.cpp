#include "picture/image_error.h"

namespace tarnwick {

EImageError EImageError::StreamRead() { return {ImageErrorKind::StreamRead, "Stream read error"}; }
EImageError EImageError::InvalidBitmap() { return {ImageErrorKind::InvalidBitmap, "Bitmap image is not valid"}; }
EImageError EImageError::ScanLineRange() { return {ImageErrorKind::ScanLineRange, "Scan line index out of range"}; }
EImageError EImageError::TooLarge() {
  return {ImageErrorKind::TooLarge, "The picture is too large: its pixels would take more than 1 GiB of memory"};
}
EImageError EImageError::Damaged(const char* formatName, const std::string& what) {
  return {ImageErrorKind::DamagedFile, std::string(formatName) + " file is damaged: " + what};
}

}  // namespace tarnwick
