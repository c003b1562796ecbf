#include "files/destination.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick {

Destination Destination::File(const std::filesystem::path& target, bool together) {
  Destination d;
  d.file_ = std::make_unique<FileOutput>(target);
  d.held_ = together && d.file_->WritesTarget();
  d.fd_ = d.held_ ? -1 : d.file_->fd();
  d.name_ = d.file_->name();
  return d;
}

Destination Destination::Borrowed(int fd, std::string name) {
  Destination d;
  d.fd_ = fd;
  d.name_ = std::move(name);
  return d;
}

Destination Destination::Memory() { return Destination(); }

Destination::Destination(Destination&&) noexcept = default;
Destination& Destination::operator=(Destination&&) noexcept = default;
Destination::~Destination() = default;

void Destination::Announce(std::uint64_t size) {
  if (file_) {
    file_->Reserve(size);
    if (!held_) return;
  }
  if (fd_ < 0) ReserveBytes(memory_, size);
}

void Destination::Put(const void* bytes, std::size_t size) {
  if (fd_ >= 0) {
    WriteAll(fd_, name_, bytes, size);
  } else {
    memory_.append(static_cast<const char*>(bytes), size);
  }
}

void Destination::PutPieces(std::span<const BytePiece> pieces) {
  if (fd_ < 0) {
    for (const BytePiece piece : pieces) memory_.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return;
  }
  pieces_.clear();
  for (const BytePiece piece : pieces) pieces_.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
  WriteAllPieces(fd_, name_, pieces_);
}

void Destination::Commit() {
  CheckSize();
  if (!file_) return;
  if (held_) file_->WriteInPlace(memory_);
  file_->Commit();
}

namespace {

// CommitTogether, naming in `failed` the output it was at when it threw.
void CommitNamingFailure(std::span<Destination> outputs, const std::string*& failed,
                         void (*step)(Destination&, int), int steps) {
  for (int s = 0; s < steps; ++s) {
    for (Destination& out : outputs) {
      failed = &out.name();
      step(out, s);
    }
  }
}

}  // namespace

void CommitTogether(std::span<Destination> outputs) {
  const std::string* failed = nullptr;
  CommitTogether(outputs, failed);
}

void CommitTogether(std::span<Destination> outputs, const std::string*& failed) {
  CommitNamingFailure(outputs, failed, [](Destination& out, int step) {
    FileOutput* file = out.file_.get();
    switch (step) {
      case 0: out.CheckSize(); break;
      // Nothing the user has is touched until every new file is complete and on disk.
      case 1: if (file && !out.held_) file->Prepare(); break;
      // Held contents next: writing them over their target is the one step that can leave a target
      // part-written, and a failure there leaves the new files out of place. A device first: no
      // space could be set aside on it, so it is the likelier to fail, before any file is touched.
      case 2:
      case 3:
        if (file && out.held_ && file->WritesStream() == (step == 2)) {
          file->WriteInPlace(out.memory_);
          file->Commit();
        }
        break;
      case 4: if (file) file->Name(); break;
      case 5: if (file) file->Place(); break;
    }
  }, 6);
}

namespace {

// Whether syncfs reports a failure to write back any file of its file system (Linux 5.8 on);
// before, it reported nothing.
bool SyncfsReportsWriteErrors() {
  utsname system {};
  if (::uname(&system) != 0) return false;
  int major = 0;
  int minor = 0;
  if (std::sscanf(system.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 8);
}

}  // namespace

void CommitGroup::Add(std::vector<Destination> outputs) {
  for (Destination& out : outputs) out.CheckSize();
  // A file already written over its target gains nothing from waiting.
  if (outputs.size() == 1 && outputs.front().file_ && outputs.front().file_->WritesTarget() &&
      !outputs.front().held_) {
    outputs.front().Commit();
    return;
  }
  for (Destination& out : outputs) {
    if (out.file_ && !out.held_) out.file_->StartFlush();
  }
  saves_.push_back(std::move(outputs));
}

void CommitGroup::CommitAll(std::span<CommitGroup* const> groups) {
  // One flush of each file system holding files to flush: a journal commit and a disk cache flush
  // for all of them rather than one of each per file. It goes through the file opened first, so
  // that it reports a failure to write any of them (the system has done so since Linux 5.8); where
  // it fails or cannot tell, each file is flushed on its own, which names the file that failed.
  struct FileSystem {
    dev_t device;
    FileOutput* first;
    std::vector<FileOutput*> files;
  };
  std::vector<FileSystem> systems;
  for (CommitGroup* group : groups) {
    for (std::vector<Destination>& save : group->saves_) {
      for (Destination& out : save) {
        struct stat st {};
        if (!out.file_ || out.held_ || !out.file_->FlushDue() || ::fstat(out.fd_, &st) != 0) continue;
        auto system = std::find_if(systems.begin(), systems.end(), [&](const FileSystem& s) { return s.device == st.st_dev; });
        if (system == systems.end()) system = systems.insert(systems.end(), {st.st_dev, out.file_.get(), {}});
        if (out.file_->Opened() < system->first->Opened()) system->first = out.file_.get();
        system->files.push_back(out.file_.get());
      }
    }
  }
  if (SyncfsReportsWriteErrors()) {
    for (const FileSystem& system : systems) {
      if (system.files.size() < 2 || ::syncfs(system.first->fd()) != 0) continue;
      for (FileOutput* file : system.files) file->FlushedWithItsFileSystem();
    }
  }
  for (CommitGroup* group : groups) {
    for (std::vector<Destination>& save : group->saves_) {
      const std::string* failed = nullptr;
      try {
        CommitTogether(save, failed);
      } catch (...) {
        group->failures_.push_back({failed ? *failed : save.front().name(), std::current_exception()});
      }
    }
    group->saves_.clear();
  }
}

}  // namespace tarnwick
