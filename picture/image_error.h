// The one error type of the pictures, their decoding and their files. what() is the exact text the
// user sees. The picture and the codecs raise the kinds of a picture and of its bytes; the file
// kinds (CannotOpen to CannotClose, naming a path) are raised by files/ alone, as EFileError.
#pragma once

#include <cstdint>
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
  // Past a limit, not a fault of the file: a picture past the memory limit ("The picture is too
  // large: ..."), or a PNG, JPEG or GIF file past a limit of its library or the memory there is
  // ("<format> file is too large: <what>").
  TooLarge,
  DamagedFile,      // "<format> file is damaged: <what>" (PNG, JPEG, GIF): the file breaks its format
  UnsupportedFile,  // "<format> file is not supported: <what>": a valid file its library does not read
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
  // A valid one of a kind its library does not read: "<formatName> file is not supported: <what>".
  static EImageError Unsupported(const char* formatName, const std::string& what);
  // One past a limit of its library: "<formatName> file is too large: <what>" (kind TooLarge).
  static EImageError TooLarge(const char* formatName, const std::string& what);
  // One whose decoder ran out of memory, in the library's words: "<formatName> file is too large:
  // its decoder ran out of memory (<libraryWords>)" (kind TooLarge).
  static EImageError OutOfMemory(const char* formatName, const std::string& libraryWords);

 private:
  ImageErrorKind kind_;
};

// Largest pixel buffer a picture may have: a desktop holds it, a hostile header cannot claim more.
// 1 GiB; a build may set less in MiB (the browser's, whose memory is the page's, takes 256).
#ifndef TARNWICK_MAX_PIXEL_MIB
#define TARNWICK_MAX_PIXEL_MIB 1024
#endif
inline constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{TARNWICK_MAX_PIXEL_MIB} << 20;

// A size for messages: "1 GiB", "256 MiB", or "1000 bytes" when it is neither a whole number of
// GiB nor of MiB.
std::string SizeText(std::uint64_t bytes);

}  // namespace tarnwick
