// Where a job's files live: the inputs a session and tarnwick-cli read by name, the questions the
// output guard asks of a name, and the outputs the writers fill. The session and the command line
// see only this, so the same commands run on the disk (files/' DiskJobFiles, the programs) and on
// files held in memory (MemoryJobFiles, the WebAssembly build, which has no file system). Qt-free.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/byte_sink.h"
#include "codecs/byte_source.h"
#include "export/hex_parse.h"

namespace tarnwick {

// A file by its identity (device and inode on disk): the same for every name, link or relative
// spelling of it.
using FileId = std::pair<dev_t, ino_t>;

// The file an output writes: an existing file by its identity, a new one by the absolute, normal
// path it would be created at, so that two spellings, links or names of one file compare equal.
struct OutputFile {
  std::optional<FileId> id;
  std::filesystem::path path;  // when there is no file yet
  bool operator==(const OutputFile&) const = default;
};

class JobOutputGroup;

// Where a save command writes: a path (replaced safely, asked about first when it exists) or an
// open descriptor such as standard output (written in place).
struct SaveTarget {
  std::string path;       // as chosen; for a descriptor, what messages call it
  int descriptor = -1;    // >= 0: write here instead of to `path`
  bool bmpNameRule = true;  // BMP saves add ".bmp" unless the path ends in ".bmp" or ".BMP"
  // A batch's saves: the files are written and left to the group, which puts them in place
  // together with the others (JobFiles::CommitAll); null: in place when the save ends.
  JobOutputGroup* group = nullptr;

  static SaveTarget Path(std::string path) { return {std::move(path)}; }
  static SaveTarget Descriptor(int fd, std::string name) { return {std::move(name), fd, false}; }
};

// The saves of a batch, put in place together (see JobFiles::CommitAll).
class JobOutputGroup {
 public:
  // A save whose files failed to take their places: what error texts call it, and why.
  struct Failure {
    std::string name;
    std::exception_ptr error;
  };
  virtual ~JobOutputGroup() = default;
  virtual const std::vector<Failure>& Failures() const = 0;
};

class JobFiles {
 public:
  // What a name leads to, links followed.
  enum class Kind { Missing, File, Folder, Stream /* a device or a FIFO, written where it stands */ };

  virtual ~JobFiles() = default;

  // The regular file `name` names, read by position. nullptr when the name leads to no file or to
  // a folder (no picture is there); throws for any other failure (its text is the user's).
  virtual std::shared_ptr<ByteSource> OpenInput(const std::filesystem::path& name) = 0;
  // The hex data file at `name`, read as exporting::ReadHexFile reads a source. Throws EImageError
  // (a folder: "Is a directory") and EHexFileError.
  virtual exporting::HexData ReadHex(const std::filesystem::path& name) = 0;

  // What `name` leads to; Missing also when it cannot be asked.
  virtual Kind KindOf(const std::filesystem::path& name) = 0;
  // What `name` leads to and that file's identity, from one look (on disk one stat): KindOf and
  // IdentityOf together.
  struct Look {
    Kind kind = Kind::Missing;
    std::optional<FileId> id;
  };
  virtual Look LookAt(const std::filesystem::path& name) { return {KindOf(name), IdentityOf(name)}; }
  // Whether anything is at `name` itself, a dangling link included.
  virtual bool Occupied(const std::filesystem::path& name) = 0;
  // The identity of the file `name` names; nullopt when there is none.
  virtual std::optional<FileId> IdentityOf(const std::filesystem::path& name) = 0;
  virtual OutputFile OutputFileOf(const std::filesystem::path& name) = 0;
  // A folder that exists, or one made now with its parents; why it cannot be used, or nullopt.
  virtual std::optional<std::string> PrepareFolder(const std::filesystem::path& name) = 0;

  // The sink of one output of a save (`together`: one of several committed as one), which
  // Commit takes back once the writer is done. Throws when it cannot be opened.
  virtual std::unique_ptr<ByteSink> OpenOutput(const SaveTarget& target, bool together = false) = 0;
  // Puts the outputs of one save in place as one, or hands them to the target's group. Throws
  // when they cannot be; nothing is in place then.
  virtual void Commit(const SaveTarget& target, std::vector<std::unique_ptr<ByteSink>> outputs) = 0;
  void Commit(const SaveTarget& target, std::unique_ptr<ByteSink> output) {
    std::vector<std::unique_ptr<ByteSink>> outputs;
    outputs.push_back(std::move(output));
    Commit(target, std::move(outputs));
  }

  // A group for a batch's saves, and the commit of several groups, in order; failures go to
  // their groups.
  virtual std::unique_ptr<JobOutputGroup> NewGroup() = 0;
  virtual void CommitAll(std::span<JobOutputGroup* const> groups) = 0;
};

// The disk: today's files of the programs (files/' DiskJobFiles, defined there: every native
// program links the file layer, the WebAssembly build does not and never asks for it).
std::shared_ptr<JobFiles> DiskFiles();

}  // namespace tarnwick
