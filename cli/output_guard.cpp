#include "cli/output_guard.h"

#include <sys/stat.h>

namespace tarnwick::cli {

std::optional<FileId> FileIdOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

OutputGuard::OutputGuard(std::span<const std::string> inputs, bool force) : force_(force) {
  for (const std::string& input : inputs) {
    if (const std::optional<FileId> id = FileIdOf(input)) inputs_.insert(*id);
  }
}

void OutputGuard::Check(const std::filesystem::path& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!force_) throw OutputRefused("The file already exists; --force replaces it.");
  if (const std::optional<FileId> id = FileIdOf(path)) {
    if (inputs_.contains(*id)) throw OutputRefused("The file is one of the input pictures; it is never replaced.");
    if (written_.contains(*id))
      throw OutputRefused("The file was written earlier in this run from another picture; it is not replaced.");
  }
}

void OutputGuard::Written(const std::filesystem::path& path) {
  if (const std::optional<FileId> id = FileIdOf(path)) written_.insert(*id);
}

}  // namespace tarnwick::cli
