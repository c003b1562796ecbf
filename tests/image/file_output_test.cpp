// FileOutput's in-place cases: what is not a regular file, and a writable file whose folder takes
// no new name. (The replace-by-rename contract is run against each writer: see safe_replace.h.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/file_output.h"
#include "image/image_error.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/safe_replace.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

void WriteThrough(const fs::path& target, const std::string& text) {
  FileOutput file(target);
  WriteAll(file.fd(), file.name(), text.data(), text.size());
  file.Commit();
}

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

}  // namespace
}  // namespace tarnwick
