// The outputs of one command under attack: a header and its --split .c file are saved as one (both
// old or both new, whatever fails or kills the save), two outputs that are one file are refused
// before anything is read, and the outputs are checked before the picture is worked on.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <ranges>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_program.h"
#include "tests/support/pictures.h"
#include "tests/support/safe_replace.h"

extern char** environ;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class TarnwickCliPairedSaves : public CliTest {
 protected:
  void SetUp() override {
    std::mt19937 random(3);
    // 30 x 30 at 24 bpp: the .c file takes about 11 KB, its header well under kWriteLimit.
    SaveBmp(Picture24(30, 30, RandomPixels(random, 900, 256)), Path("rgb.bmp"));
    fs::create_directory(Path("expected"));
    ASSERT_EQ(CliIn("expected", SplitSave()).exitCode, 0);
    newHeader_ = ReadFileText(Path("expected/x.h"));
    newSource_ = ReadFileText(Path("expected/x.c"));
    ASSERT_LT(newHeader_.size(), kWriteLimit);
    ASSERT_GT(newSource_.size(), kWriteLimit);
  }

  static std::vector<std::string> SplitSave() {
    return {"hex", "../rgb.bmp", "-o", "x.h", "--format", "c", "--split", "--name", "x", "--force"};
  }

  ProgramRun CliIn(const std::string& folder, const std::vector<std::string>& args) const {
    ProgramOptions options = Options();
    options.workDir = Path(folder);
    return Cli(args, options);
  }

  std::string newHeader_;
  std::string newSource_;
};

// Each case: how the folder and the pair stand before the save, what stops it, and the outcome.
// A failed save leaves both old files byte for byte (and every other name of them), and nothing
// behind; a save that succeeds gives both new files, also through a second hard link.
TEST_F(TarnwickCliPairedSaves, AHeaderAndItsSourceFileAreBothOldOrBothNew) {
  const std::string fullDevice = OwnDevice(Path("full-device"), 7, "/dev/full").string();
  const std::string oldHeader = "old header\n";
  const std::string oldSource = std::string(6000, 'c') + "\n";
  enum class Fault { None, SizeLimit };
  struct Case {
    const char* name;
    bool existing;             // x.h and x.c hold old texts
    bool hardLinkedHeader;     // x.h has a second name, other.h: it is written in place
    bool closedFolder;         // the folder takes no new name: both are written in place
    bool sourceOnFullDevice;   // x.c is a link to a device that takes no byte
    Fault fault;
    bool newFiles;             // the save succeeds
    std::string error;         // the message after "tarnwick-cli: "
  };
  // The save is reported under the header's name, the file that failed in the text.
  const std::string tooLarge = "x.h: Cannot write file \"x.c\". File too large.\n";
  const std::vector<Case> cases = {
      {"new files", false, false, false, false, Fault::None, true, ""},
      {"replaced files", true, false, false, false, Fault::None, true, ""},
      {"a hard-linked header", true, true, false, false, Fault::None, true, ""},
      {"a folder that takes no new name", true, false, true, false, Fault::None, true, ""},
      {"new files, the .c too large", false, false, false, false, Fault::SizeLimit, false, tooLarge},
      {"replaced files, the .c too large", true, false, false, false, Fault::SizeLimit, false, tooLarge},
      {"a hard-linked header, the .c too large", true, true, false, false, Fault::SizeLimit, false, tooLarge},
      {"a folder that takes no new name, the .c too large", true, false, true, false, Fault::SizeLimit, false,
       tooLarge},
      {"the .c on a full device", true, false, false, true, Fault::None, false,
       "x.h: Cannot write file \"x.c\". No space left on device.\n"},
      {"a hard-linked header, the .c on a full device", true, true, false, true, Fault::None, false,
       "x.h: Cannot write file \"x.c\". No space left on device.\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.sourceOnFullDevice && !fs::exists(fullDevice)) continue;
    const std::string folder = "case" + std::to_string(i);
    fs::create_directory(Path(folder));
    const fs::path header = Path(folder + "/x.h");
    const fs::path source = Path(folder + "/x.c");
    if (c.existing) {
      WriteFileText(header, oldHeader);
      if (!c.sourceOnFullDevice) WriteFileText(source, oldSource);
    }
    if (c.sourceOnFullDevice) fs::create_symlink(fullDevice, source);
    if (c.hardLinkedHeader) fs::create_hard_link(header, Path(folder + "/other.h"));
    const std::vector<std::string> before = FolderEntries(Path(folder));
    std::optional<Unwritable> closed;
    if (c.closedFolder && !closed.emplace(Path(folder), fs::perms(0555)).ok()) continue;

    ProgramRun run;
    if (c.fault == Fault::SizeLimit) {
      const FileSizeLimit limit(kWriteLimit);
      run = CliIn(folder, SplitSave());
    } else {
      run = CliIn(folder, SplitSave());
    }
    closed.reset();

    EXPECT_EQ(run.exitCode, c.newFiles ? 0 : 1);
    EXPECT_EQ(run.err, c.error.empty() ? "" : "tarnwick-cli: " + c.error);
    const std::string headerText = c.newFiles ? newHeader_ : c.existing ? oldHeader : "";
    const std::string sourceText = c.newFiles ? newSource_ : c.existing ? oldSource : "";
    if (c.newFiles || c.existing) {
      EXPECT_TRUE(ReadFileText(header) == headerText) << "x.h holds the wrong text";
      if (c.hardLinkedHeader) {
        EXPECT_TRUE(ReadFileText(Path(folder + "/other.h")) == headerText);
      }
      if (!c.sourceOnFullDevice) {
        EXPECT_TRUE(ReadFileText(source) == sourceText) << "x.c holds the wrong text";
      }
    }
    std::vector<std::string> after = before;
    if (c.newFiles && !c.existing) after = {"x.c", "x.h"};
    EXPECT_EQ(FolderEntries(Path(folder)), after);
  }
}

// A save killed at any moment leaves the pair as it was or as it was to be, never a torn file. Only a
// kill in the last moments, once both new files are complete, flushed and named, and before both
// have taken their places, leaves them behind under hidden names (and, between the two renames, a
// new header beside the old .c file), as the README says.
TEST_F(TarnwickCliPairedSaves, APairSaveKilledAtAnyMomentLeavesNothingHalfDone) {
  std::mt19937 random(5);
  // Large enough that a save takes a good fraction of a second.
  SaveBmp(Picture24(1200, 1000, RandomPixels(random, 1200 * 1000, 256)), Path("big.bmp"));
  const std::vector<std::string> args = {"hex", "../big.bmp", "-o", "x.h", "--format", "c", "--split", "--force"};
  fs::create_directory(Path("fresh"));
  WriteFileText(Path("fresh/x.h"), "old header\n");
  WriteFileText(Path("fresh/x.c"), "old source\n");
  // The kills are spread over the time a save takes, from its start to a little past its end: the
  // shortest of three saves, since a loaded machine can slow any one of them.
  auto took = std::chrono::microseconds::max();
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(CliIn("fresh", args).exitCode, 0);
    const auto now = std::chrono::steady_clock::now();
    took = std::min(took, std::chrono::duration_cast<std::chrono::microseconds>(now - start));
  }
  const std::string newHeader = ReadFileText(Path("fresh/x.h"));
  const std::string newSource = ReadFileText(Path("fresh/x.c"));

  fs::create_directory(Path("kill"));
  const std::string oldHeader = "old header\n";
  const std::string oldSource = "old source\n";
  int completed = 0;
  int attempts = 0;
  // A round whose saves all ended before their kills saw no middle of a save: the next one kills sooner.
  for (int round = 0; round < 4 && completed == attempts; ++round, took /= 2) {
    for (int attempt = 0; attempt < 16; ++attempt, ++attempts) {
      SCOPED_TRACE(attempt);
      WriteFileText(Path("kill/x.h"), oldHeader);
      WriteFileText(Path("kill/x.c"), oldSource);
      std::vector<char*> argv = {const_cast<char*>(TARNWICK_CLI_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addchdir_np(&actions, Path("kill").c_str());
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, TARNWICK_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      ::usleep(static_cast<useconds_t>(took.count() * attempt / 14));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (WIFEXITED(status)) ++completed;

      const std::string header = ReadFileText(Path("kill/x.h"));
      const std::string source = ReadFileText(Path("kill/x.c"));
      // The new files left under hidden names, which only the last moments of a save leave: killed
      // after the new files were named, before both took their places.
      std::vector<std::string> hidden;
      for (const std::string& name : FolderEntries(Path("kill"))) {
        if (name == "x.h" || name == "x.c") continue;
        EXPECT_TRUE(name.starts_with(".tarnwick-")) << name;
        hidden.push_back(ReadFileText(Path("kill/" + name)));
        fs::remove(Path("kill/" + name));
      }
      std::ranges::sort(hidden);
      std::vector<std::string> newPair = {newHeader, newSource};
      std::ranges::sort(newPair);
      const bool bothOld = header == oldHeader && source == oldSource && (hidden.empty() || hidden == newPair);
      const bool bothNew = header == newHeader && source == newSource && hidden.empty();
      const bool betweenRenames = header == newHeader && source == oldSource && hidden == std::vector{newSource};
      EXPECT_TRUE(bothOld || bothNew || betweenRenames)
          << "x.h is " << (header == oldHeader ? "old" : header == newHeader ? "new" : "torn") << ", x.c is "
          << (source == oldSource ? "old" : source == newSource ? "new" : "torn") << ", " << hidden.size()
          << " hidden files";
    }
  }
  // Some saves were cut short: the test saw the middle of a save.
  EXPECT_LT(completed, attempts);
}

// Two outputs of one command that are one file (two spellings, a link of either kind, the .c file
// of --split) are a usage error found before the picture is read: nothing is written.
TEST_F(TarnwickCliPairedSaves, TwoOutputsThatAreOneFileAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> prepare;
    std::vector<std::string> args;
    std::string error;
  };
  const auto nothing = [](const fs::path&) {};
  const std::vector<Case> cases = {
      {"a --bmp named as the .c file of --split", nothing,
       {"convert", "--copy", "../rgb.bmp", "--hex", "x.h", "--format", "c", "--split", "--bmp", "x.c"},
       "x.c: --bmp x.c is the same file as the .c file of --split x.c; each output needs a file of its own"},
      {"two spellings of one new file", nothing,
       {"convert", "--copy", "../rgb.bmp", "--hex", "same.bin", "--format", "bin", "--bmp", "./same.bin"},
       "./same.bin: --bmp ./same.bin is the same file as --hex same.bin; each output needs a file of its own"},
      {"the .c file a link to the header",
       [](const fs::path& folder) {
         WriteFileText(folder / "x.h", "old\n");
         fs::create_symlink("x.h", folder / "x.c");
       },
       {"hex", "../rgb.bmp", "-o", "x.h", "--format", "c", "--split", "--force"},
       "x.c: the .c file of --split x.c is the same file as -o x.h; each output needs a file of its own"},
      {"the .c file a hard link of the header",
       [](const fs::path& folder) {
         WriteFileText(folder / "x.h", "old\n");
         fs::create_hard_link(folder / "x.h", folder / "x.c");
       },
       {"hex", "../rgb.bmp", "-o", "x.h", "--format", "c", "--split", "--force"},
       "x.c: the .c file of --split x.c is the same file as -o x.h; each output needs a file of its own"},
      {"--bmp a dangling link to the --hex output",
       [](const fs::path& folder) { fs::create_symlink("out.txt", folder / "link.bmp"); },
       {"convert", "--mono", "../rgb.bmp", "--hex", "out.txt", "--bmp", "link.bmp", "--force"},
       "link.bmp: --bmp link.bmp is the same file as --hex out.txt; each output needs a file of its own"},
      {"--bmp a link to the existing --hex output",
       [](const fs::path& folder) {
         WriteFileText(folder / "out.txt", "old\n");
         fs::create_symlink(folder / "out.txt", folder / "link.bmp");
       },
       {"convert", "--mono", "../rgb.bmp", "--hex", "out.txt", "--bmp", "link.bmp", "--force"},
       "link.bmp: --bmp link.bmp is the same file as --hex out.txt; each output needs a file of its own"},
      {"a new file through a folder's two spellings",
       [](const fs::path& folder) { fs::create_directory(folder / "sub"); },
       {"convert", "--mono", "../rgb.bmp", "--hex", "sub/../o", "--bmp", "o"},
       "o: --bmp o is the same file as --hex sub/../o; each output needs a file of its own"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string folder = "case" + std::to_string(i);
    fs::create_directory(Path(folder));
    c.prepare(Path(folder));
    std::map<std::string, std::string> before;
    for (const std::string& name : FolderEntries(Path(folder))) {
      if (fs::is_regular_file(Path(folder + "/" + name))) before[name] = ReadFileText(Path(folder + "/" + name));
    }
    const std::vector<std::string> entries = FolderEntries(Path(folder));

    const ProgramRun run = CliIn(folder, c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "tarnwick-cli: " + c.error + "\n");
    EXPECT_EQ(FolderEntries(Path(folder)), entries);
    for (const auto& [name, text] : before) EXPECT_EQ(ReadFileText(Path(folder + "/" + name)), text) << name;
  }
}

// The outputs are checked before the picture is read: an existing output is refused even when the
// picture would fail or take long; a device is written where it stands and needs no --force.
TEST_F(TarnwickCliPairedSaves, OutputsAreCheckedBeforeThePictureIsRead) {
  WriteFileText(Path("old.txt"), "keep me");
  const ProgramRun refused = Cli({"hex", "missing.bmp", "-o", "old.txt"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "tarnwick-cli: old.txt: The file already exists; --force replaces it.\n");

  // Growing the picture to 18000 x 18000 would take a gigabyte: the refusal comes first.
  const ProgramRun big = Cli({"hex", "rgb.bmp", "--resize", "18000x18000", "-o", "old.txt"});
  EXPECT_EQ(big.exitCode, 1);
  EXPECT_EQ(big.err, "tarnwick-cli: old.txt: The file already exists; --force replaces it.\n");
  EXPECT_EQ(ReadFileText(Path("old.txt")), "keep me");

  const std::string device = OwnDevice(Path("null-device"), 3, "/dev/null").string();
  const ProgramRun toDevice = Cli({"convert", "--mono", "rgb.bmp", "--hex", device, "--bmp", "out.bmp"});
  EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_TRUE(fs::exists(Path("out.bmp")));
}

// A batch that replaces its outputs puts them in place together, after one flush of them all: every
// file is replaced as one picture at a time replaces it (bytes, permission bits, a second hard
// link), and nothing is left beside them.
TEST_F(TarnwickCliPairedSaves, ABatchReplacesItsOutputsAsOnePictureAtATimeDoes) {
  std::mt19937 random(9);
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i) {
    inputs.push_back("p" + std::to_string(i) + ".bmp");
    SaveBmp(Picture24(9 + i, 5, RandomPixels(random, static_cast<std::size_t>(9 + i) * 5, 256)), Path(inputs.back()));
  }
  const auto run = [&](const std::string& out, const std::string& jobs) {
    fs::create_directory(Path(out));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const fs::path stem = Path(out + "/p" + std::to_string(i));
      WriteFileText(stem.string() + ".h", "old");
      WriteFileText(stem.string() + ".c", "old");
      WriteFileText(stem.string() + ".bmp", "old");
      fs::permissions(stem.string() + ".h", fs::perms(0640));
    }
    fs::create_hard_link(Path(out + "/p3.c"), Path(out + "-p3.c"));
    std::vector<std::string> args = {"convert", "--16", "--format", "c", "--split", "--force", "--out-dir", out, "--jobs", jobs};
    args.insert(args.end(), inputs.begin(), inputs.end());
    return Cli(args);
  };
  const ProgramRun one = run("one", "1");
  const ProgramRun many = run("many", "3");
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(many.exitCode, 0) << many.err;
  EXPECT_EQ(FolderEntries(Path("many")), FolderEntries(Path("one")));
  for (const std::string& name : FolderEntries(Path("one"))) {
    SCOPED_TRACE(name);
    EXPECT_NE(ReadFileText(Path("many/" + name)), "old");
    EXPECT_EQ(ReadFileText(Path("many/" + name)), ReadFileText(Path("one/" + name)));
    EXPECT_EQ(fs::status(Path("many/" + name)).permissions(), fs::status(Path("one/" + name)).permissions());
  }
  EXPECT_EQ(Octal(fs::status(Path("many/p0.h")).permissions()), "0640");
  EXPECT_EQ(ReadFileText(Path("many-p3.c")), ReadFileText(Path("many/p3.c")));
}

}  // namespace
}  // namespace tarnwick
