// Where a writer's bytes go: a ByteSink. Every writer (the BMP writer here; the hex data file, C
// header and binary writers of export/) writes its whole file to a sink, in order from its first
// byte, and knows nothing of where the bytes end up: in memory (MemorySink) or in a file
// (Destination, in files/), which the caller then commits. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

// One piece of a write: bytes that stay valid until the write returns.
using BytePiece = std::span<const std::uint8_t>;

// The most pieces a writer hands to one Write: as many as one system call takes on Linux (IOV_MAX).
inline constexpr std::size_t kMaxSinkPieces = 1024;

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Announces how many bytes the writer is about to write, before the first one. A file sets the
  // room aside, so that an output that cannot fit fails before anything is lost; memory reserves
  // it. Throws as Write does.
  void Reserve(std::uint64_t size) {
    announced_ = size;
    Announce(size);
  }

  // Throws what the sink throws; a file: EImageError(CannotWrite) ("Cannot write file "<name>".
  // <reason>").
  void Write(const void* bytes, std::size_t size) {
    written_ += size;
    Put(bytes, size);
  }
  // The pieces in order, as one write (a file takes them in one system call).
  void Write(std::span<const BytePiece> pieces) {
    for (const BytePiece piece : pieces) written_ += piece.size();
    PutPieces(pieces);
  }

  // Throws std::logic_error when a size was announced and another was written: the writer's size
  // rule has drifted from its text. `name` is what the message calls the output.
  void CheckSize(std::string_view name) const;

 protected:
  ByteSink() = default;
  ByteSink(ByteSink&&) noexcept = default;
  ByteSink& operator=(ByteSink&&) noexcept = default;

 private:
  virtual void Announce(std::uint64_t size) = 0;
  virtual void Put(const void* bytes, std::size_t size) = 0;
  // Each piece in turn, unless the sink has a better way.
  virtual void PutPieces(std::span<const BytePiece> pieces) {
    for (const BytePiece piece : pieces) Put(piece.data(), piece.size());
  }

  std::optional<std::uint64_t> announced_;
  std::uint64_t written_ = 0;
};

// Makes room for `size` bytes in `bytes` at once. An output of a hundred megabytes is written to
// fresh memory, whose first touch costs a page fault per 4 KiB page, longer than writing it: the
// room is asked for large pages (only a hint: where the system declines, nothing but the speed
// changes).
void ReserveBytes(std::string& bytes, std::uint64_t size);

// Bytes collected in memory, for the callers that want a file as a value.
class MemorySink final : public ByteSink {
 public:
  std::string& Bytes() { return bytes_; }

 private:
  void Announce(std::uint64_t size) override { ReserveBytes(bytes_, size); }
  void Put(const void* bytes, std::size_t size) override { bytes_.append(static_cast<const char*>(bytes), size); }

  std::string bytes_;
};

// The bytes `write(ByteSink&)` writes, as a value: the value forms of the writers. Throws what
// `write` throws, and std::logic_error as CheckSize does.
template <typename Write>
std::string WrittenToString(Write&& write) {
  MemorySink memory;
  write(memory);
  memory.CheckSize("");
  return std::move(memory.Bytes());
}

}  // namespace tarnwick
