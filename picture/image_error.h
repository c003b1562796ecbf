// The errors of the image layer and of every file writer. what() is the exact text the user sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarnwick {

enum class ImageErrorKind {
  StreamRead,     // "Stream read error"
  InvalidBitmap,  // "Bitmap image is not valid"
  CannotOpen,     // "Cannot open file "<path>". <reason>"
  CannotCreate,   // "Cannot create file "<path>". <reason>"
  CannotWrite,    // "Cannot write file "<path>". <reason>"
  CannotClose,    // "Cannot close file "<path>". <reason>"
  ScanLineRange,  // "Scan line index out of range"
  TooLarge,       // a picture past the memory limit
  DamagedFile,    // "<format> file is damaged: <what>" (PNG, JPEG, GIF)
};

class EImageError : public std::runtime_error {
 public:
  EImageError(ImageErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ImageErrorKind kind() const { return kind_; }

  // The fixed-text errors.
  static EImageError StreamRead();
  static EImageError InvalidBitmap();
  static EImageError ScanLineRange();
  static EImageError TooLarge();
  // A PNG, JPEG or GIF file its library cannot read: "<formatName> file is damaged: <what>".
  static EImageError Damaged(const char* formatName, const std::string& what);
  // The file errors, naming the file as the user gave it and the system's reason (strerror of
  // errnoValue).
  static EImageError CannotOpen(const std::filesystem::path& path, int errnoValue);
  static EImageError CannotCreate(const std::filesystem::path& path, int errnoValue);
  static EImageError CannotWrite(const std::filesystem::path& path, int errnoValue);
  static EImageError CannotClose(const std::filesystem::path& path, int errnoValue);

 private:
  ImageErrorKind kind_;
};

// Largest pixel buffer a picture may have: a desktop holds it, a hostile header cannot claim more.
inline constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 30;  // 1 GiB

}  // namespace tarnwick
