// A job's files on the disk: the JobFiles of the programs, over the file layer (FileSource,
// Destination, CommitTogether, CommitGroup). Qt-free.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/destination.h"
#include "session/job_files.h"

namespace tarnwick {

class DiskJobFiles final : public JobFiles {
 public:
  // Throws EFileError for a file that cannot be opened for a reason other than its absence.
  std::shared_ptr<ByteSource> OpenInput(const std::filesystem::path& name) override;
  exporting::HexData ReadHex(const std::filesystem::path& name) override;
  Kind KindOf(const std::filesystem::path& name) override;
  Look LookAt(const std::filesystem::path& name) override;
  bool Occupied(const std::filesystem::path& name) override;
  std::optional<FileId> IdentityOf(const std::filesystem::path& name) override;
  // An existing file by its identity; else the path it would be created at, symbolic links
  // followed (a dangling one to the file it names).
  OutputFile OutputFileOf(const std::filesystem::path& name) override;
  std::optional<std::string> PrepareFolder(const std::filesystem::path& name) override;
  // A Destination (OpenDestination).
  std::unique_ptr<ByteSink> OpenOutput(const SaveTarget& target, bool together = false) override;
  // The Destinations OpenOutput gave, committed as CommitSave does.
  void Commit(const SaveTarget& target, std::vector<std::unique_ptr<ByteSink>> outputs) override;
  using JobFiles::Commit;
  // A CommitGroup.
  std::unique_ptr<JobOutputGroup> NewGroup() override;
  void CommitAll(std::span<JobOutputGroup* const> groups) override;
};

// The destination of a target: the descriptor, borrowed, or a file that replaces the path once
// complete (`together`: as one output of several, see Destination::File). Throws as
// Destination::File does.
Destination OpenDestination(const SaveTarget& target, bool together = false);

// Commits the outputs of one save to `target` as one (CommitTogether), or hands them to the
// target's group (a CommitGroup). Throws as CommitTogether does.
void CommitSave(const SaveTarget& target, std::vector<Destination> outputs);
void CommitSave(const SaveTarget& target, Destination output);

}  // namespace tarnwick
