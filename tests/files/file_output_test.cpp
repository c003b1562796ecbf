// FileOutput's in-place cases (what is not a regular file, a writable file whose folder takes no
// new name, a file with several hard links) against a disk that is really full, and a save killed
// halfway. (The replace-by-rename contract is run against each writer: see safe_replace.h.)
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/destination.h"
#include "files/file_output.h"
#include "picture/image_error.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/safe_replace.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Writes as every writer does: the size announced, then the bytes.
void WriteThrough(const fs::path& target, const std::string& text) {
  FileOutput file(target);
  file.Reserve(text.size());
  WriteAll(file.fd(), file.name(), text.data(), text.size());
  file.Commit();
}

// A file system of `kib` KiB mounted on a new folder `at` while alive (tmpfs, as root): a disk
// that is full after a few pages. ok() is false where mounting is not permitted.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, unsigned kib) : at_(at) {
    fs::create_directory(at);
    const std::string options = "size=" + std::to_string(kib) + "k";
    ok_ = ::mount("tarnwick-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return ok_; }

 private:
  fs::path at_;
  bool ok_ = false;
};

TEST(FileOutput, WritesDevicesAndFifosInPlace) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const fs::path device = OwnDevice(dir / "device", 3, "/dev/null");
  fs::create_symlink(device, dir / "null");
  const std::string text = "through the pipe\r\n";
  struct Case {
    const char* name;
    fs::path target;
  };
  for (const Case& c : {Case{"a FIFO", dir / "pipe"}, Case{"a link to a device", dir / "null"}}) {
    SCOPED_TRACE(c.name);
    // The FIFO's reader is open first, so that the writer's open does not wait; the text fits in
    // the pipe's buffer.
    const int reader = fs::is_fifo(c.target) ? ::open(c.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    WriteThrough(c.target, text);
    if (reader >= 0) {
      char got[64] = {};
      EXPECT_EQ(::read(reader, got, sizeof got), static_cast<ssize_t>(text.size()));
      EXPECT_EQ(std::string(got), text);
      ::close(reader);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "null"));
  }
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_TRUE(fs::is_character_file(device));
}

TEST(FileOutput, WritesAnExistingFileInPlaceWhenItsFolderTakesNoNewName) {
  TempDir dir;
  const fs::path folder = dir / "closed";
  fs::create_directory(folder);
  WriteFileText(folder / "out.txt", "old content that is longer than the new one");
  // Even root cannot add a name to it; writing the files in it is still allowed.
  const Unwritable closed(folder, fs::perms(0555));
  if (!closed.ok()) GTEST_SKIP() << "this file system cannot close a folder to root";

  WriteThrough(folder / "out.txt", "new");
  EXPECT_EQ(ReadFileText(folder / "out.txt"), "new");
  // A new file cannot be made there, and the error names the file asked for.
  EXPECT_EQ(ErrorText([&] { WriteThrough(folder / "new.txt", "new"); }),
            "Cannot create file \"" + (folder / "new.txt").string() + "\". " +
                (::geteuid() == 0 ? "Operation not permitted" : "Permission denied"));
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"out.txt"});
}

// Written in place, a file has no new file to fall back on: the space is reserved before its old
// contents are touched, so a full disk leaves them as they were.
TEST(FileOutput, AFullDiskLeavesAFileWrittenInPlaceAsItWas) {
  TempDir dir;
  const SmallDisk disk(dir / "disk", 64);
  if (!disk.ok()) GTEST_SKIP() << "no permission to mount a small file system";
  const std::string oldText = std::string(20000, 'o') + "\r\n";
  const std::string newText = std::string(100000, 'n') + "\r\n";  // more than the whole disk
  struct Case {
    const char* name;
    bool hardLink;
    bool closedFolder;
  };
  for (const Case& c : {Case{"a file with two hard links", true, false}, Case{"a folder that takes no new name", false, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / "disk" / (c.hardLink ? "linked" : "closed");
    fs::create_directory(folder);
    WriteFileText(folder / "out.txt", oldText);
    if (c.hardLink) fs::create_hard_link(folder / "out.txt", folder / "other.txt");
    std::optional<Unwritable> closed;
    if (c.closedFolder && !closed.emplace(folder, fs::perms(0555)).ok()) continue;
    const std::vector<std::string> before = FolderEntries(folder);

    EXPECT_EQ(ErrorText([&] { WriteThrough(folder / "out.txt", newText); }),
              "Cannot write file \"" + (folder / "out.txt").string() + "\". No space left on device");
    EXPECT_TRUE(ReadFileText(folder / "out.txt") == oldText) << "the old file was changed";
    if (c.hardLink) {
      EXPECT_TRUE(ReadFileText(folder / "other.txt") == oldText) << "the second name was changed";
    }
    EXPECT_EQ(FolderEntries(folder), before);
  }
}

// The new file has no name until it is complete, so the system removes it with a killed process.
TEST(FileOutput, AKilledSaveLeavesNoFileBehind) {
  TempDir dir;
  const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files: a killed save leaves a hidden one";
  ::close(probe);
  WriteFileText(dir / "old.txt", "old content\r\n");
  const std::vector<std::string> before = FolderEntries(dir.path());
  for (const char* name : {"new.txt", "old.txt"}) {
    SCOPED_TRACE(name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Killed a megabyte into a large save.
      try {
        FileOutput file(dir / name);
        file.Reserve(std::uint64_t{64} << 20);
        const std::string block(std::size_t{1} << 20, 'n');
        WriteAll(file.fd(), file.name(), block.data(), block.size());
        ::kill(::getpid(), SIGKILL);
      } catch (...) {
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save failed before it was killed";
    EXPECT_EQ(FolderEntries(dir.path()), before);
    EXPECT_EQ(ReadFileText(dir / "old.txt"), "old content\r\n");
  }
}

// A writer whose size rule has drifted from what it writes is caught before its file takes the
// target's place: the old file stays, and no new file is left. Memory is held to the same rule.
TEST(Destination, RefusesToCommitAnotherSizeThanTheWriterAnnounced) {
  TempDir dir;
  const fs::path target = dir / "kept.txt";
  WriteFileText(target, "old");
  for (const std::size_t written : {std::size_t{4}, std::size_t{6}}) {
    SCOPED_TRACE(written);
    Destination file = Destination::File(target);
    file.Reserve(5);
    file.Write("123456", written);
    EXPECT_THROW(file.Commit(), std::logic_error);
    Destination memory = Destination::Memory();
    memory.Reserve(5);
    memory.Write("123456", written);
    EXPECT_THROW(memory.Commit(), std::logic_error);
  }
  EXPECT_EQ(ReadFileText(target), "old");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"kept.txt"});

  Destination exact = Destination::File(target);
  exact.Reserve(5);
  exact.Write("12345", 5);
  exact.Commit();
  EXPECT_EQ(ReadFileText(target), "12345");
}

}  // namespace
}  // namespace tarnwick
