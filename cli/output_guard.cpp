#include "cli/output_guard.h"

#include <sys/stat.h>

namespace tarnwick::cli {

std::optional<FileId> FileIdOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

OutputFile OutputFileOf(const std::filesystem::path& path) {
  if (const std::optional<FileId> id = FileIdOf(path)) return {id, {}};
  // The kernel follows at most 40 links in one path name; so does this.
  std::filesystem::path file = path;
  std::error_code error;
  for (int links = 0; links < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)); ++links) {
    const std::filesystem::path next = std::filesystem::read_symlink(file, error);
    if (error) break;
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  std::filesystem::path normal = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
  if (error) normal = std::filesystem::absolute(file, error).lexically_normal();
  return {std::nullopt, normal};
}

OutputGuard::OutputGuard(std::span<const std::string> inputs, bool force) : force_(force) {
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) continue;
    inputs_.insert(FileId{st.st_dev, st.st_ino});
    if (S_ISDIR(st.st_mode)) folders_.insert(input);
  }
}

void OutputGuard::Check(const std::filesystem::path& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  const bool stream = ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
  if (!force_ && !stream) throw OutputRefused("The file already exists; --force replaces it.");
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
