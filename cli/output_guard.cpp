/*
 * Compares files by identity rather than by path: the constructor collects the inputs' identities,
 * Written() adds those of finished outputs, and Check() refuses an occupied path that matches
 * either set.
 */
#include "cli/output_guard.h"

namespace tarnwick::cli {

OutputGuard::OutputGuard(JobFiles& files, std::span<const std::string> inputs, bool force)
    : files_(&files), force_(force) {
  for (const std::string& input : inputs) {
    // One look at each input: its identity, and whether it is a folder.
    const JobFiles::Look look = files.LookAt(input);
    if (!look.id) continue;
    inputs_.insert(*look.id);
    if (look.kind == JobFiles::Kind::Folder) folders_.insert(input);
  }
}

void OutputGuard::Check(const std::filesystem::path& path) const {
  if (!files_->Occupied(path)) return;
  // A stream skips the --force test alone; the identity tests below still apply to it.
  const bool stream = files_->KindOf(path) == JobFiles::Kind::Stream;
  if (!force_ && !stream) throw OutputRefused("The file already exists; --force replaces it.");
  if (const std::optional<FileId> id = files_->IdentityOf(path)) {
    if (inputs_.contains(*id)) throw OutputRefused("The file is one of the input pictures; it is never replaced.");
    if (written_.contains(*id))
      throw OutputRefused("The file was written earlier in this run from another picture; it is not replaced.");
  }
}

// Call it after the write: a rename puts a new file, with its own identity, at the path.
void OutputGuard::Written(const std::filesystem::path& path) {
  if (const std::optional<FileId> id = files_->IdentityOf(path)) written_.insert(*id);
}

}  // namespace tarnwick::cli
