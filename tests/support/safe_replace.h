// What every writer promises when it puts a file on disk, as one table run against each writer
// (the library calls, the window's buttons, tarnwick-cli): a write that fails midway leaves an
// existing file byte for byte, makes no new file and leaves no temporary file, also where the file
// is written in place (its folder takes no new name, or it has several hard links); a write that
// succeeds keeps the permission bits of the file it replaces, writes through symbolic links, which
// stay links, and reaches every hard link of the file. Plus the faults that drive it: a file size
// limit, and the immutable attribute.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/error_text.h"
#include "tests/support/files.h"

namespace tarnwick::testing {

// While alive, a write past `bytes` into a regular file fails with EFBIG ("File too large"), in
// this process and in the programs it starts, instead of ending them with SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction_);
    rlimit limit = old_;
    limit.rlim_cur = std::min(bytes, old_.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction oldAction_ {};
};

// Sets or clears the immutable attribute, which stops root too: an immutable file cannot be
// opened for writing, replaced or removed, an immutable folder takes no new name. False where the
// file system or the user's rights do not allow it.
inline bool SetImmutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// While alive, `path` is closed even to root: an immutable file cannot be opened for writing, an
// immutable folder takes no new name. As another user the permission bits `closed` do the same.
// ok() is false where the file system or the user's rights allow neither.
class Unwritable {
 public:
  Unwritable(const std::filesystem::path& path, std::filesystem::perms closed) : path_(path) {
    if (::geteuid() != 0) {
      open_ = std::filesystem::status(path).permissions();
      std::filesystem::permissions(path, closed);
      ok_ = true;
    } else {
      ok_ = immutable_ = SetImmutable(path, true);
    }
  }
  ~Unwritable() {
    if (immutable_) {
      SetImmutable(path_, false);
    } else if (ok_) {
      std::error_code ignored;
      std::filesystem::permissions(path_, open_, ignored);
    }
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

  bool ok() const { return ok_; }

 private:
  std::filesystem::path path_;
  std::filesystem::perms open_ = std::filesystem::perms::none;
  bool ok_ = false;
  bool immutable_ = false;
};

// A memory device of the test's own at `path` (/dev/null is minor 3, /dev/full minor 7), made with
// mknod where the user may, else the system's `fallback`. A writer that wrongly replaced a device
// would then replace only this node, never the system's.
inline std::filesystem::path OwnDevice(const std::filesystem::path& path, unsigned minor, const char* fallback) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return path;
  return fallback;
}

// The names in `folder`, each link with what it points to: a temporary file left behind, a link
// turned into a file or a new name all show.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_symlink()) name += " -> " + std::filesystem::read_symlink(entry.path()).string();
    names.push_back(std::move(name));
  }
  std::ranges::sort(names);
  return names;
}

// Permission bits as they are written, "0644".
inline std::string Octal(std::filesystem::perms mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// Writes one file the way a writer under test does and returns the error text the user is shown
// ("" when the write succeeded).
using WriteTo = std::function<std::string(const std::filesystem::path& target)>;

// What a WriteTo of a library call returns: what() of the `Error` the call throws, "" when it
// throws none.
template <typename Error, typename Call>
std::string WriteErrorOf(Call&& call) {
  const std::string text = ErrorText<Error>(std::forward<Call>(call));
  return text == "no error" ? std::string() : text;
}

// The size limit of the failing writes: the writers' files are larger, a one-line error report
// of tarnwick-cli is smaller.
inline constexpr rlim_t kWriteLimit = 1024;

// Runs the table in fresh subfolders of `folder`; every name the writer is given or a link points
// to ends in `extension`. `expected` is what the writer writes, more than kWriteLimit bytes.
inline void ExpectSafeReplace(const std::filesystem::path& folder, const std::string& extension,
                              const std::string& expected, const WriteTo& write) {
  namespace fs = std::filesystem;
  ASSERT_GT(expected.size(), kWriteLimit) << "the writes would not fail";
  const std::string fullDevice = OwnDevice(folder / "full-device", 7, "/dev/full").string();
  enum class Fault { None, SizeLimit, FullDevice };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // made in order: name, what it points to
    std::string file;                    // what the target names once links are followed
    std::optional<fs::perms> existing;   // the file holds an old text with this mode beforehand
    std::string target;                  // the name the writer is given
    Fault fault;
    std::string hardLink = {};           // a second name of the existing file
    bool closedFolder = false;           // the folder takes no new name while the writer runs
  };
  const std::vector<Case> cases = {
      {"a new file", {}, "out", std::nullopt, "out", Fault::None},
      {"an existing 0600 file stays 0600", {}, "out", fs::perms(0600), "out", Fault::None},
      {"a chain of links to a 0640 file", {{"b", "real"}, {"a", "b"}}, "real", fs::perms(0640), "a", Fault::None},
      {"a dangling link makes the file it names", {{"a", "real"}}, "real", std::nullopt, "a", Fault::None},
      {"a failed write over an existing file", {}, "out", fs::perms(0644), "out", Fault::SizeLimit},
      {"a failed write to a new file", {}, "out", std::nullopt, "out", Fault::SizeLimit},
      {"a failed write through a link", {{"a", "real"}}, "real", fs::perms(0600), "a", Fault::SizeLimit},
      {"a link to a full device", {{"a", fullDevice}}, fullDevice, std::nullopt, "a", Fault::FullDevice},
      {"a file with two hard links", {}, "out", fs::perms(0640), "out", Fault::None, "other"},
      {"a failed write over a file with two hard links", {}, "out", fs::perms(0644), "out", Fault::SizeLimit, "other"},
      {"a folder that takes no new name", {}, "out", fs::perms(0600), "out", Fault::None, "", true},
      {"a failed write in a folder that takes no new name", {}, "out", fs::perms(0644), "out", Fault::SizeLimit, "", true},
  };
  const auto named = [&extension](const std::string& name) { return name.starts_with('/') ? name : name + extension; };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const std::string oldText = std::string(3000, 'o') + "\r\n";

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.fault == Fault::FullDevice && !fs::exists(fullDevice)) continue;
    const fs::path dir = folder / ("case" + std::to_string(i));
    fs::create_directory(dir);
    const fs::path file = c.file.starts_with('/') ? fs::path(c.file) : dir / named(c.file);
    if (c.existing) {
      WriteFileText(file, oldText);
      fs::permissions(file, *c.existing);
    }
    for (const auto& [link, to] : c.links) fs::create_symlink(named(to), dir / named(link));
    const fs::path hardLink = c.hardLink.empty() ? fs::path() : dir / named(c.hardLink);
    if (!hardLink.empty()) fs::create_hard_link(file, hardLink);
    const std::vector<std::string> before = FolderEntries(dir);
    const fs::path target = dir / named(c.target);
    // Where a new file cannot be made, an existing one is written in place.
    std::optional<Unwritable> closed;
    if (c.closedFolder && !closed.emplace(dir, fs::perms(0555)).ok()) continue;

    std::string error;
    if (c.fault == Fault::SizeLimit) {
      const FileSizeLimit limit(kWriteLimit);
      error = write(target);
    } else {
      error = write(target);
    }

    if (c.fault == Fault::None) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(ReadFileText(file) == expected) << "the file does not hold what the writer writes";
      if (!hardLink.empty()) {
        EXPECT_TRUE(ReadFileText(hardLink) == expected) << "the second hard link was split off";
      }
      const auto mode = c.existing ? *c.existing : fs::perms(0666 & ~mask);
      EXPECT_EQ(Octal(fs::status(file).permissions()), Octal(mode));
      std::vector<std::string> after = before;
      if (!c.existing) after.push_back(file.filename().string());
      std::ranges::sort(after);
      EXPECT_EQ(FolderEntries(dir), after);
      continue;
    }
    const std::string reason = c.fault == Fault::SizeLimit ? "File too large" : "No space left on device";
    EXPECT_NE(error.find("Cannot write file \"" + target.string() + "\". " + reason), std::string::npos) << error;
    if (c.fault == Fault::SizeLimit && c.existing) {
      EXPECT_TRUE(ReadFileText(file) == oldText) << "the old file was changed";
      if (!hardLink.empty()) {
        EXPECT_TRUE(ReadFileText(hardLink) == oldText) << "the second hard link was changed";
      }
      EXPECT_EQ(Octal(fs::status(file).permissions()), Octal(*c.existing));
    }
    if (c.fault == Fault::FullDevice) {
      EXPECT_TRUE(fs::is_character_file(file));
    }
    EXPECT_EQ(FolderEntries(dir), before);
  }
}

}  // namespace tarnwick::testing
