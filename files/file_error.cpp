/*
 * Builds the message and kind of each file system error; the constructor is private, so callers go
 * through the four factories, which differ only in kind and verb.
 */
#include "files/file_error.h"

#include <cstring>

namespace tarnwick {

// ENOENT for a.png with the verb open gives: Cannot open file "a.png". No such file or directory.
EFileError::EFileError(ImageErrorKind kind, const char* verb, const std::filesystem::path& path, int errnoValue)
    : EImageError(kind, std::string("Cannot ") + verb + " file \"" + path.string() + "\". " + std::strerror(errnoValue)),
      errno_(errnoValue) {}

EFileError EFileError::CannotOpen(const std::filesystem::path& path, int errnoValue) {
  return {ImageErrorKind::CannotOpen, "open", path, errnoValue};
}
EFileError EFileError::CannotCreate(const std::filesystem::path& path, int errnoValue) {
  return {ImageErrorKind::CannotCreate, "create", path, errnoValue};
}
EFileError EFileError::CannotWrite(const std::filesystem::path& path, int errnoValue) {
  return {ImageErrorKind::CannotWrite, "write", path, errnoValue};
}
EFileError EFileError::CannotClose(const std::filesystem::path& path, int errnoValue) {
  return {ImageErrorKind::CannotClose, "close", path, errnoValue};
}

}  // namespace tarnwick
