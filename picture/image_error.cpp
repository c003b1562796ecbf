/*
 * Builds the errors of pictures and their decoding, pairing a kind with the finished message. The
 * fixed texts take no arguments; the others put the format's name in front of the detail the
 * decoder supplies.
 */
#include "picture/image_error.h"

#include <string>

namespace tarnwick {

// The larger unit is tested first, as whole GiB are whole MiB too. 1536 MiB is no whole number of
// GiB and stays "1536 MiB"; 0 gives "0 GiB".
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes % (kMiB << 10) == 0) return std::to_string(bytes / (kMiB << 10)) + " GiB";
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

EImageError EImageError::StreamRead() { return {ImageErrorKind::StreamRead, "Stream read error"}; }
EImageError EImageError::InvalidBitmap() { return {ImageErrorKind::InvalidBitmap, "Bitmap image is not valid"}; }
EImageError EImageError::ScanLineRange() { return {ImageErrorKind::ScanLineRange, "Scan line index out of range"}; }
// The limit in the text comes from kMaxPixelBytes, so it follows the build's setting.
EImageError EImageError::TooLarge() {
  return {ImageErrorKind::TooLarge, "The picture is too large: its pixels would take more than " + SizeText(kMaxPixelBytes) + " of memory"};
}
EImageError EImageError::Damaged(const char* formatName, const std::string& what) {
  return {ImageErrorKind::DamagedFile, std::string(formatName) + " file is damaged: " + what};
}
EImageError EImageError::Unsupported(const char* formatName, const std::string& what) {
  return {ImageErrorKind::UnsupportedFile, std::string(formatName) + " file is not supported: " + what};
}
// Shares its kind with the overload without arguments, so only the message tells a format's limit
// from the pixel memory limit.
EImageError EImageError::TooLarge(const char* formatName, const std::string& what) {
  return {ImageErrorKind::TooLarge, std::string(formatName) + " file is too large: " + what};
}
EImageError EImageError::OutOfMemory(const char* formatName, const std::string& libraryWords) {
  return TooLarge(formatName, "its decoder ran out of memory (" + libraryWords + ")");
}

}  // namespace tarnwick
