// Where one output goes. Every writer (hex data file, C header, BMP) writes through a Destination
// and never opens a file itself; the caller commits the destination once, when the writer is done.
// Qt-free.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "image/file_output.h"

namespace tarnwick {

class Destination {
 public:
  // A file that replaces `target` only once it is complete (FileOutput). Throws as FileOutput's
  // constructor does.
  static Destination File(const std::filesystem::path& target);
  // An open descriptor (standard output, a pipe) written where it stands and left open; `name` is
  // what an error calls it.
  static Destination Borrowed(int fd, std::string name);
  // Bytes collected in memory, for the callers that want the file as a value.
  static Destination Memory();

  Destination(Destination&&) noexcept;
  Destination& operator=(Destination&&) noexcept;
  ~Destination();

  // What error texts call the output: the target as given.
  const std::string& name() const { return name_; }

  // Announces how many bytes the writer is about to write, before the first one. A file sets the
  // room aside, so that an output that cannot fit fails before anything is lost; memory reserves
  // it. Throws as Write does.
  void Reserve(std::uint64_t size);

  // Throws EImageError(CannotWrite) ("Cannot write file "<name>". <reason>") when a write fails.
  void Write(const void* bytes, std::size_t size);
  // The buffers in order; consumes `pieces` as WriteAllPieces does.
  void Write(std::span<iovec> pieces);

  // Puts a file in its target's place (FileOutput::Commit, and throws as it does); nothing for a
  // borrowed descriptor or memory. Throws std::logic_error, before anything is put in place, when
  // a size was announced and another was written: a writer's size rule has drifted from its text.
  void Commit();

  // What a memory destination holds.
  std::string& Bytes() { return memory_; }

 private:
  Destination() = default;

  std::unique_ptr<FileOutput> file_;
  int fd_ = -1;  // the file's or the borrowed descriptor; -1 for memory
  std::string name_;
  std::string memory_;
  std::optional<std::uint64_t> announced_;
  std::uint64_t written_ = 0;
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
