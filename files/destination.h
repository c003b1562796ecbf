// Where one output goes on disk: the ByteSink that the programs hand to every writer (hex data file,
// C header, binary, BMP), which never opens a file itself; the caller commits the destination once,
// when the writer is done. Qt-free.
#pragma once

#include <sys/uio.h>

#include <cstddef>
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
#include "files/file_output.h"
#include "session/job_files.h"

namespace tarnwick {

class Destination final : public ByteSink {
 public:
  // A file that replaces `target` only once it is complete (FileOutput). Throws as FileOutput's
  // constructor does. `together`: one of several outputs committed as one save (CommitTogether); a
  // target that would be written over where it stands (a file with several links, a device) then
  // keeps its old contents until the others are ready: the new ones are held in memory till then.
  static Destination File(const std::filesystem::path& target, bool together = false);
  // An open descriptor (standard output, a pipe) written where it stands and left open; `name` is
  // what an error calls it.
  static Destination Borrowed(int fd, std::string name);
  // Bytes collected in memory, for the callers that want the file as a value (as MemorySink).
  static Destination Memory();

  Destination(Destination&&) noexcept;
  Destination& operator=(Destination&&) noexcept;
  ~Destination();

  // What error texts call the output: the target as given.
  const std::string& name() const { return name_; }

  // As a ByteSink: Reserve sets a file's room aside (FileOutput::Reserve) or reserves memory;
  // Write throws EFileError(CannotWrite) ("Cannot write file "<name>". <reason>") when a write fails.

  // Puts a file in its target's place (FileOutput::Commit, and throws as it does); nothing for a
  // borrowed descriptor or memory. Throws std::logic_error, before anything is put in place, when
  // a size was announced and another was written: a writer's size rule has drifted from its text.
  void Commit();

  // What a memory destination holds.
  std::string& Bytes() { return memory_; }

 private:
  friend void CommitTogether(std::span<Destination> outputs, const std::string*& failed);
  friend class CommitGroup;

  Destination() = default;
  // Throws std::logic_error when a size was announced and another was written.
  void CheckSize() const { ByteSink::CheckSize(name_); }

  void Announce(std::uint64_t size) override;
  void Put(const void* bytes, std::size_t size) override;
  void PutPieces(std::span<const BytePiece> pieces) override;

  std::unique_ptr<FileOutput> file_;
  int fd_ = -1;  // the file's or the borrowed descriptor; -1 for memory
  std::string name_;
  std::string memory_;
  std::vector<iovec> pieces_;  // a write of several pieces, as writev takes it
  bool held_ = false;  // a file written over its target, its new contents in memory_ until commit
};

// Commits the outputs of one save as one: every new file is written and flushed, and every file
// written over its target has its space reserved, before any target changes; then the held
// contents are written over their targets, and the new files take their places, one rename each.
// A failure before that leaves every target as it was. Throws as Destination::Commit does.
void CommitTogether(std::span<Destination> outputs);
// The same, pointing `failed` at the name of the output it was at when it threw.
void CommitTogether(std::span<Destination> outputs, const std::string*& failed);

// The saves of a batch, committed together so that their flushes to disk overlap: each file is
// written and starts on its way to the disk when its save is added; CommitAll waits for all of them
// at once and only then puts each in place. A save that fails then is recorded in its group.
class CommitGroup final : public JobOutputGroup {
 public:
  // A save whose files failed to take their places: what error texts call it, and why.
  using Failure = JobOutputGroup::Failure;

  // Takes the outputs of one save (as CommitTogether would commit them). Throws std::logic_error as
  // Commit does; a file written over its target and not held is committed at once.
  void Add(std::vector<Destination> outputs);

  // Commits every save of `groups`, in order: starts flushing them all, then commits each save as
  // CommitTogether does. Failures go to their groups.
  static void CommitAll(std::span<CommitGroup* const> groups);

  const std::vector<Failure>& Failures() const override { return failures_; }
  bool Empty() const { return saves_.empty(); }

 private:
  std::vector<std::vector<Destination>> saves_;
  std::vector<Failure> failures_;
};

// The bytes `write(Destination&)` writes, as a value: the value forms of the writers (for tests,
// fuzzers and benchmarks). Throws what `write` throws, and as Commit does.
template <typename Write>
std::string WrittenToMemory(Write&& write) {
  Destination memory = Destination::Memory();
  write(memory);
  memory.Commit();
  return std::move(memory.Bytes());
}

}  // namespace tarnwick
