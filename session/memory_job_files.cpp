/*
 * Keeps a job's files in maps keyed by one normalised spelling of each name. Input bytes are
 * shared with the sources opened over them; output bytes gather in a sink and become a file only
 * when its save is committed, at once or, for a save in a group, at CommitAll. A committed output
 * lands both among the outputs and among the files that can be opened, so later reads find it. A
 * sink over a descriptor bypasses the maps and writes its bytes as they arrive.
 */
#include "session/memory_job_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "codecs/byte_source.h"
#include "picture/image_error.h"

namespace tarnwick {

namespace {

// Identities of the memory's files: a device number no file system of the machine hands out, so
// that standard output (a real descriptor) never compares equal to one of them.
constexpr dev_t kMemoryDevice = static_cast<dev_t>(-1);

// One output: collected in memory until its save is committed, or, for a descriptor, written to
// it where it stands.
class MemoryOutput final : public ByteSink {
 public:
  MemoryOutput(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  const std::string& name() const { return name_; }
  std::string& Bytes() { return bytes_; }
  bool Held() const { return fd_ < 0; }

 private:
  void Announce(std::uint64_t size) override {
    if (Held()) ReserveBytes(bytes_, size);
  }
  void Put(const void* bytes, std::size_t size) override {
    if (Held()) {
      bytes_.append(static_cast<const char*>(bytes), size);
      return;
    }
    const char* at = static_cast<const char*>(bytes);
    // write may take fewer bytes than asked: with 10 to go and 4 taken, the pointer moves on by 4
    // and 6 remain.
    while (size > 0) {
      const ssize_t n = ::write(fd_, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("Cannot write file \"" + name_ + "\". " + std::strerror(errno));
      at += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  std::string name_;
  int fd_;
  std::string bytes_;
};

// The saves waiting for CommitAll, one inner vector for each Commit, so the files of one save stay
// together.
class MemoryOutputGroup final : public JobOutputGroup {
 public:
  const std::vector<Failure>& Failures() const override { return failures_; }
  std::vector<std::vector<std::unique_ptr<ByteSink>>> saves;
  std::vector<Failure> failures_;
};

// A source over bytes it shares, so that a session's copies and the files keep them alive.
class SharedBytesSource final : public ByteSource {
 public:
  explicit SharedBytesSource(std::shared_ptr<const std::string> bytes)
      : bytes_(std::move(bytes)),
        memory_(std::span(reinterpret_cast<const std::uint8_t*>(bytes_->data()), bytes_->size())) {}
  std::uint64_t size() const override { return memory_.size(); }
  std::span<const std::uint8_t> inMemory() const override { return memory_.inMemory(); }
  std::uint64_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> buffers) override {
    return memory_.readAt(offset, buffers);
  }

 private:
  // Must stay declared before memory_: members are initialised in this order, and memory_ takes
  // its span from this string.
  std::shared_ptr<const std::string> bytes_;
  MemorySource memory_;
};

// The file errors' text, as files/' EFileError words them on disk: "Cannot <verb> file "<name>".
// <the system's reason>".
EImageError FileError(ImageErrorKind kind, const char* verb, const std::filesystem::path& name, int error) {
  return EImageError(kind, std::string("Cannot ") + verb + " file \"" + name.string() + "\". " + std::strerror(error));
}

}  // namespace

std::string MemoryJobFiles::Key(const std::filesystem::path& name) {
  // An absolute name replaces the root in the join, a relative one is put under it: "x/../a.png"
  // becomes "/a.png", and an empty name the root.
  std::string key = (std::filesystem::path("/") / name).lexically_normal().generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

void MemoryJobFiles::Put(const std::string& name, std::string bytes) {
  const std::string key = Key(name);
  File& file = files_[key];
  // 0 marks an entry just made; a replaced file keeps its number.
  if (file.id == 0) file.id = nextId_++;
  // A fresh string is shared instead of changing the old one, so sources already open go on
  // reading the bytes they began with.
  file.bytes = std::make_shared<const std::string>(std::move(bytes));
  // For "/a/b/c.png" this enters "/a/b", "/a" and "/"; the root is its own parent, which ends the
  // loop.
  for (std::filesystem::path folder = std::filesystem::path(key).parent_path(); ; folder = folder.parent_path()) {
    folders_.insert(folder.generic_string());
    if (folder == folder.parent_path()) break;
  }
}

void MemoryJobFiles::AddInput(const std::string& name, std::string bytes) { Put(name, std::move(bytes)); }

std::shared_ptr<ByteSource> MemoryJobFiles::OpenInput(const std::filesystem::path& name) {
  const auto file = files_.find(Key(name));
  if (file == files_.end()) return nullptr;
  return std::make_shared<SharedBytesSource>(file->second.bytes);
}

exporting::HexData MemoryJobFiles::ReadHex(const std::filesystem::path& name) {
  const std::shared_ptr<ByteSource> file = OpenInput(name);
  // OpenInput gives null for a folder and for a missing name alike; KindOf picks the reason.
  if (!file) throw FileError(ImageErrorKind::CannotOpen, "open", name, KindOf(name) == Kind::Folder ? EISDIR : ENOENT);
  return exporting::ReadHexFile(*file);
}

JobFiles::Kind MemoryJobFiles::KindOf(const std::filesystem::path& name) {
  const std::string key = Key(name);
  if (files_.contains(key)) return Kind::File;
  if (key == "/" || folders_.contains(key)) return Kind::Folder;
  return Kind::Missing;
}

std::optional<FileId> MemoryJobFiles::IdentityOf(const std::filesystem::path& name) {
  const std::string key = Key(name);
  if (const auto file = files_.find(key); file != files_.end())
    return FileId{kMemoryDevice, static_cast<ino_t>(file->second.id)};
  // Folders share the number 0, which no file has, since nextId_ starts at 1.
  if (key == "/" || folders_.contains(key)) return FileId{kMemoryDevice, 0};
  return std::nullopt;
}

OutputFile MemoryJobFiles::OutputFileOf(const std::filesystem::path& name) {
  if (const std::optional<FileId> id = IdentityOf(name)) return {id, {}};
  // A name not yet taken is known by its key, so "out/a.h" and "./out/a.h" match before either
  // exists.
  return {std::nullopt, Key(name)};
}

std::optional<std::string> MemoryJobFiles::PrepareFolder(const std::filesystem::path& name) {
  const std::string key = Key(name);
  if (files_.contains(key)) return "Not a directory";
  for (std::filesystem::path folder = key; ; folder = folder.parent_path()) {
    folders_.insert(folder.generic_string());
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

std::unique_ptr<ByteSink> MemoryJobFiles::OpenOutput(const SaveTarget& target, bool) {
  if (target.descriptor < 0) {
    // A file is made in a folder that exists, as on disk.
    const std::string folder = std::filesystem::path(Key(target.path)).parent_path().generic_string();
    // Tested first, so a parent that is a file gives ENOTDIR rather than ENOENT.
    if (files_.contains(folder)) throw FileError(ImageErrorKind::CannotCreate, "create", target.path, ENOTDIR);
    if (!folders_.contains(folder)) throw FileError(ImageErrorKind::CannotCreate, "create", target.path, ENOENT);
  }
  return std::make_unique<MemoryOutput>(target.path, target.descriptor);
}

void MemoryJobFiles::CommitNow(std::vector<std::unique_ptr<ByteSink>> outputs) {
  // Every sink of this form is a MemoryOutput (OpenOutput); all are checked before any is kept.
  for (const std::unique_ptr<ByteSink>& output : outputs) {
    output->CheckSize(static_cast<MemoryOutput&>(*output).name());
  }
  for (std::unique_ptr<ByteSink>& output : outputs) {
    MemoryOutput& out = static_cast<MemoryOutput&>(*output);
    if (!out.Held()) continue;
    // Copied before the move below hands the string to the files; outputs_ keeps the name as
    // spelled, files_ its key.
    outputs_[out.name()] = out.Bytes();
    Put(out.name(), std::move(out.Bytes()));
  }
}

void MemoryJobFiles::Commit(const SaveTarget& target, std::vector<std::unique_ptr<ByteSink>> outputs) {
  // In a group the sinks are only parked, and errors in storing them surface in CommitAll;
  // otherwise they reach the caller from here.
  if (target.group) {
    // Every group of this form is a MemoryOutputGroup (NewGroup).
    static_cast<MemoryOutputGroup*>(target.group)->saves.push_back(std::move(outputs));
  } else {
    CommitNow(std::move(outputs));
  }
}

std::unique_ptr<JobOutputGroup> MemoryJobFiles::NewGroup() { return std::make_unique<MemoryOutputGroup>(); }

void MemoryJobFiles::CommitAll(std::span<JobOutputGroup* const> groups) {
  for (JobOutputGroup* group : groups) {
    auto& memory = static_cast<MemoryOutputGroup&>(*group);
    for (std::vector<std::unique_ptr<ByteSink>>& save : memory.saves) {
      // Read before the sinks are moved away; a save is reported under its first output's name, a
      // split header's under the header's.
      const std::string name = save.empty() ? std::string() : static_cast<MemoryOutput&>(*save.front()).name();
      try {
        CommitNow(std::move(save));
      } catch (...) {
        // A failed save is noted and the loop goes on to the rest.
        memory.failures_.push_back({name, std::current_exception()});
      }
    }
    memory.saves.clear();
  }
}

}  // namespace tarnwick
