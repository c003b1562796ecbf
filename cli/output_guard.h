// Keeps a run of tarnwick-cli from losing files: an existing file is replaced only with --force,
// an input picture never, and no file is written twice in one run.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "session/job_files.h"

namespace tarnwick::cli {

// An output that may not be written. what() is the reason, a sentence.
class OutputRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputGuard {
 public:
  // The inputs that exist in `files` are remembered by identity (device and inode), so no name,
  // link or relative spelling of one of them can be written to. `files` outlives the guard.
  OutputGuard(JobFiles& files, std::span<const std::string> inputs, bool force);

  // Checks `path` before it is written. Throws OutputRefused when the path exists (a dangling
  // link included) and --force was not given (a device or a FIFO, written where it stands, loses
  // nothing and needs no --force), or when it is an input picture or was
  // written earlier in this run. Any other obstacle (a missing folder, no permission) is left for
  // the writer to report.
  //
  // Only a file created by another program between this check and the writer's rename, moments
  // later, could still be replaced; a rename that refuses to replace (RENAME_NOREPLACE) when
  // --force was not given would close that gap.
  void Check(const std::filesystem::path& path) const;

  // Whether `input`, one of the inputs, named a folder when the guard was made (their one look at
  // it before they are opened).
  bool IsFolder(const std::string& input) const { return folders_.contains(input); }

  // Records a file this run has written.
  void Written(const std::filesystem::path& path);

 private:
  JobFiles* files_;
  std::set<FileId> inputs_;
  std::set<FileId> written_;
  std::set<std::string> folders_;
  bool force_;
};

}  // namespace tarnwick::cli
