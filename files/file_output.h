// The one way every writer puts a file on disk: a new file beside the target, flushed and renamed
// over it only when it is complete, or, where it must be written in place, the space reserved
// before the old contents are touched, so that a failed save never costs the user the file they
// had. Qt-free.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "files/descriptor.h"

namespace tarnwick {

// True when the path names an existing file that is not a folder (links followed): what may be
// loaded as a picture, or is replaced only after asking.
bool FileExists(const std::filesystem::path& path);

// A file being written in place of `target`.
//
// A target that is a regular file, or names nothing yet, is written as a new file in the same
// folder, which Commit() renames over the target (after flushing it to disk when it replaces a
// file). The new file has no name while it is written (O_TMPFILE), so a save that is killed leaves
// nothing behind; where the file system has no such files, it gets a hidden unique name (created
// with O_EXCL) instead. It takes the
// permission bits (and, where the system allows, the owner) of the file it replaces, or 0666 less
// the umask when there was none. A symbolic link is followed to the file it points to (through
// chains; a dangling link names the file to create), and the link stays a link. Until Commit() has
// renamed the file, an existing target is untouched and a new one does not appear; on failure the
// new file is removed.
//
// Written in place, from its start, are: a target that is not a regular file (a device such as
// /dev/null or /dev/stdout, a FIFO); an existing regular file with several hard links, so that
// every name sees the new contents; and an existing regular file that may be written while its
// folder takes no new file (a read-only or immutable folder). A regular file written in place keeps
// its old contents until the first write: Reserve() first secures the space the new contents need,
// so a full disk or a size limit fails there, and Commit() cuts the file to what was written.
//
// Writers write in order from the start (write, writev). Error texts name the target as given,
// never the temporary file.
class FileOutput {
 public:
  // Throws EImageError(CannotCreate) ("Cannot create file "<target>". <reason>") when the file
  // cannot be created, or the existing target cannot be opened for writing (the target is then
  // left as it was).
  explicit FileOutput(const std::filesystem::path& target);
  ~FileOutput();
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  int fd() const { return file_.get(); }
  // The target as given: what error texts call the file.
  const std::string& name() const { return name_; }

  // Announces the size of the whole file before its first byte is written, and reserves that much
  // on the file's disk (nothing for a device or a FIFO). Every writer calls it: without it, a file
  // written in place may be left part-written by a full disk. Throws EImageError(CannotWrite)
  // ("Cannot write file "<target>". <reason>") when the space cannot be had (no space left, the
  // file size limit); the target is then as it was.
  void Reserve(std::uint64_t bytes);

  // Flushes the file to disk and puts it in the target's place: Prepare(), Name(), Place(). Throws
  // EImageError(CannotWrite) when the system reports that what was written could not be kept (the
  // flush or, in place, the cut to the written size failed), EImageError(CannotClose) when closing
  // fails, EImageError(CannotCreate) when the file cannot take the target's place; a replaced
  // target is then untouched and the new file removed.
  void Commit();

  // The steps of Commit, for outputs that take their places together (a header and its .c file):
  // every output is prepared, then named, then placed, so that a failure before the last step
  // leaves every target as it was, and the targets change within as many renames as there are.
  //
  // Prepare(): all that can fail without touching the target. A new file that replaces one is
  // flushed to disk; a file written in place is cut to its written size and flushed (it has been
  // overwritten already: see WriteInPlace for one that must wait). Throws as Commit.
  void Prepare();
  // A new file that replaces one gets its hidden name (an unnamed file cannot be renamed), as late
  // as possible so that only a kill between this and Place() can leave it behind; every other
  // file is closed. Throws as Commit.
  void Name();
  // The new file takes the target's name (a new target is linked to it directly, with no hidden
  // name at all). Throws EImageError(CannotCreate).
  void Place();

  // True when Prepare() is still to flush the file to disk (it replaces a file).
  bool FlushDue() const { return file_.valid() && !prepared_ && !flushed_ && way_ != Way::Stream && replaces_; }
  // Says that the file's whole file system was flushed since it was written, and that the flush
  // would have reported a failure to write any of it: Prepare() need not flush it again.
  void FlushedWithItsFileSystem() { flushed_ = true; }
  // When the file was opened: a flush of the file system through it reports the failures to write
  // any file opened after it.
  std::chrono::steady_clock::time_point Opened() const { return opened_; }

  // Starts writing the file's pages to disk without waiting, so that the flushes of many files,
  // started one after another, overlap. Only a hint.
  void StartFlush();

  // True when the file is written over the target itself (a device, a FIFO, a file with several
  // links or in a folder that takes no new file): its old contents go with the first write.
  bool WritesTarget() const { return way_ == Way::Stream || way_ == Way::InPlace; }
  // True for a device or a FIFO: no space can be reserved on it, so its write may fail midway.
  bool WritesStream() const { return way_ == Way::Stream; }

  // Writes `bytes` over a target written in place, from its start, cuts it to their size and
  // flushes it: for outputs whose new contents were held until the others were ready. Throws
  // EImageError(CannotWrite).
  void WriteInPlace(std::string_view bytes);

 private:
  enum class Way {
    Stream,   // a device or a FIFO, written in place as a plain open would
    InPlace,  // an existing regular file, overwritten from its start
    Unnamed,  // a new file without a name until Commit()
    Named,    // a new file under a hidden name
  };

  std::string name_;
  std::filesystem::path final_;      // the file the target names, links followed
  std::filesystem::path temporary_;  // the new file's hidden name once it has one
  FileDescriptor file_;
  Way way_ = Way::Stream;
  std::uint64_t oldSize_ = 0;  // in place: the size of the old contents
  bool replaces_ = false;      // an existing regular file is replaced or overwritten
  bool prepared_ = false;
  bool named_ = false;
  bool flushed_ = false;
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
};

}  // namespace tarnwick
