// A job's files in memory: the inputs given as bytes by name, the outputs collected by name. The
// JobFiles of the WebAssembly build (web/), which has no file system: the same session and
// command line run on it as on the disk. Qt-free.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session/job_files.h"

namespace tarnwick {

class MemoryJobFiles final : public JobFiles {
 public:
  // Adds (or replaces) the input file `name`. Names are relative to one root folder ("a.png",
  // "./a.png" and "/a.png" are one file); the folders of a name exist with it.
  void AddInput(const std::string& name, std::string bytes);

  // Every output committed, by the name it was written under, in name order.
  const std::map<std::string, std::string>& Outputs() const { return outputs_; }

  std::shared_ptr<ByteSource> OpenInput(const std::filesystem::path& name) override;
  exporting::HexData ReadHex(const std::filesystem::path& name) override;
  Kind KindOf(const std::filesystem::path& name) override;
  bool Occupied(const std::filesystem::path& name) override { return KindOf(name) != Kind::Missing; }
  std::optional<FileId> IdentityOf(const std::filesystem::path& name) override;
  OutputFile OutputFileOf(const std::filesystem::path& name) override;
  std::optional<std::string> PrepareFolder(const std::filesystem::path& name) override;
  // A target with a descriptor (standard output) is written to it where it stands.
  std::unique_ptr<ByteSink> OpenOutput(const SaveTarget& target, bool together = false) override;
  void Commit(const SaveTarget& target, std::vector<std::unique_ptr<ByteSink>> outputs) override;
  using JobFiles::Commit;
  std::unique_ptr<JobOutputGroup> NewGroup() override;
  void CommitAll(std::span<JobOutputGroup* const> groups) override;

 private:
  struct File {
    std::shared_ptr<const std::string> bytes;
    std::uint64_t id = 0;
  };
  // The one spelling of a name: absolute from the root, normal, no trailing separator.
  static std::string Key(const std::filesystem::path& name);
  void Put(const std::string& name, std::string bytes);
  void CommitNow(std::vector<std::unique_ptr<ByteSink>> outputs);

  std::map<std::string, File> files_;  // by Key
  std::set<std::string> folders_{"/"};  // by Key, with every parent; the root always
  std::map<std::string, std::string> outputs_;
  std::uint64_t nextId_ = 1;
};

}  // namespace tarnwick
