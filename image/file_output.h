// The one way every writer puts a file on disk: a new file beside the target, renamed over it only
// when it is complete, so that a failed save never costs the user the file they had. Qt-free.
#pragma once

#include <sys/uio.h>

#include <climits>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

namespace tarnwick {

// The most buffers one writev takes.
#ifdef IOV_MAX
inline constexpr std::size_t kMaxWritePieces = IOV_MAX;
#else
inline constexpr std::size_t kMaxWritePieces = 1024;
#endif

// Writes all `size` bytes to the descriptor, retrying short writes and interrupted calls.
// Throws EImageError(CannotWrite) ("Cannot write file "<name>". <reason>") when a write fails.
void WriteAll(int fd, const std::string& name, const void* bytes, std::size_t size);

// The same for a sequence of buffers, written in order with writev. Consumes `pieces` (a short
// write moves their starts on). Throws as WriteAll.
void WriteAllPieces(int fd, const std::string& name, std::span<iovec> pieces);

// True when the path names an existing file that is not a folder (links followed): what may be
// loaded as a picture, or is replaced only after asking.
bool FileExists(const std::filesystem::path& path);

// A file being written in place of `target`.
//
// A target that is a regular file, or names nothing yet, is written as a new file in the same
// folder under a hidden unique name (created with O_EXCL), which Commit() renames over the target;
// the new file takes the permission bits (and, where the system allows, the owner) of the file it
// replaces, or 0666 less the umask when there was none. A symbolic link is followed to the file it
// points to (through chains; a dangling link names the file to create), and the link stays a link.
// Until Commit() has renamed the file, an existing target is untouched and a new one does not
// appear; the destructor removes the unfinished file.
//
// Written in place, as a plain open would, are: a target that is not a regular file (a device such
// as /dev/null or /dev/stdout, a FIFO), and an existing regular file that may be written while its
// folder takes no new file (a read-only or immutable folder), where a failed write still costs its
// old content, as every save did before.
//
// Error texts name the target as given, never the temporary file.
class FileOutput {
 public:
  // Throws EImageError(CannotCreate) ("Cannot create file "<target>". <reason>") when the file
  // cannot be created, or the existing target cannot be opened for writing (the target is then
  // left as it was).
  explicit FileOutput(const std::filesystem::path& target);
  ~FileOutput();
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  int fd() const { return fd_; }
  // The target as given: what error texts call the file.
  const std::string& name() const { return name_; }

  // Closes the file and puts it in the target's place. Throws EImageError(CannotClose) when the
  // system reports that what was written could not be kept, EImageError(CannotCreate) when the
  // file cannot take the target's place; the target is then untouched and the new file removed.
  void Commit();

 private:
  std::string name_;
  std::filesystem::path final_;      // the file the target names, links followed
  std::filesystem::path temporary_;  // empty when written in place
  int fd_ = -1;
};

}  // namespace tarnwick
