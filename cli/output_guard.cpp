#include "cli/output_guard.h"

#include <sys/stat.h>

namespace tarnwick::cli {

namespace {

bool IdOf(const std::filesystem::path& path, std::pair<dev_t, ino_t>& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

OutputGuard::OutputGuard(std::span<const std::string> inputs, bool force) : force_(force) {
  for (const std::string& input : inputs) {
    FileId id;
    if (IdOf(input, id)) inputs_.insert(id);
  }
}

void OutputGuard::Check(const std::filesystem::path& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!force_) throw OutputRefused("The file already exists; --force replaces it.");
  FileId id;
  if (IdOf(path, id)) {
    if (inputs_.contains(id)) throw OutputRefused("The file is one of the input pictures; it is never replaced.");
    if (written_.contains(id))
      throw OutputRefused("The file was written earlier in this run from another picture; it is not replaced.");
  }
}

void OutputGuard::Written(const std::filesystem::path& path) {
  FileId id;
  if (IdOf(path, id)) written_.insert(id);
}

}  // namespace tarnwick::cli
