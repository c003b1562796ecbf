// The errors of the file system: a file that cannot be opened, created, written or closed. Qt-free.
#pragma once

#include <filesystem>
#include <string>

#include "picture/image_error.h"

namespace tarnwick {

// "Cannot open file "<path>". <reason>" and its siblings: the file as the user gave it, and the
// system's reason (strerror of errnoValue). An EImageError of its own kinds, so that a command's
// one catch takes it with the errors of decoding, which never name a path.
class EFileError final : public EImageError {
 public:
  static EFileError CannotOpen(const std::filesystem::path& path, int errnoValue);
  static EFileError CannotCreate(const std::filesystem::path& path, int errnoValue);
  static EFileError CannotWrite(const std::filesystem::path& path, int errnoValue);
  static EFileError CannotClose(const std::filesystem::path& path, int errnoValue);

  // The system's reason, an errno value (ENOENT: there is no such file).
  int SystemError() const { return errno_; }

 private:
  EFileError(ImageErrorKind kind, const char* verb, const std::filesystem::path& path, int errnoValue);
  int errno_;
};

}  // namespace tarnwick
