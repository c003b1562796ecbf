// tarnwick-cli's command line as a whole: what holds for every option alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class TarnwickCliCommandLine : public CliTest {
 protected:
  void SetUp() override {
    SaveBmp(NewPicture(pf24bit, 6, 4), Path("rgb.bmp"));
    SaveBmp(NewPicture(pf4bit, 6, 4), Path("pal4.bmp"));
    SaveBmp(ArrowPicture(), Path("arrow.bmp"));
    ASSERT_EQ(Cli({"hex", "arrow.bmp", "-o", "arrow.txt"}).exitCode, 0);
  }

  // Removes what a run wrote, so that the next one starts from the same folder.
  void RemoveAllBut(const std::vector<std::string>& kept) const {
    for (const std::string& name : FilesInDir()) {
      if (std::ranges::find(kept, name) == kept.end()) fs::remove_all(name);
    }
  }
};

// The option an argument spells: "--name" of "--name=VALUE", "-o" of "-oVALUE".
std::string SpelledOption(const std::string& arg) {
  return arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
}

std::vector<std::string> Joined(std::vector<std::string> line, const std::vector<std::string>& more) {
  line.insert(line.end(), more.begin(), more.end());
  return line;
}

// Every option stands at most once, a flag as well as an option with a value, whatever the values and
// under either spelling: once more is a usage error that names the option as the other messages do,
// found before anything is read or written. Each row's line is accepted as it is, so the refusal is
// the repetition's alone; the table holds every spelling of every option the help lists.
TEST_F(TarnwickCliCommandLine, EveryOptionGivenTwiceIsRefusedNamingIt) {
  struct Case {
    std::vector<std::string> line;   // accepted
    std::vector<std::string> again;  // the same option once more
    std::string name;                // what the refusal calls it
  };
  const std::vector<std::string> hex = {"hex", "rgb.bmp", "-o", "a.txt"};
  const std::vector<std::string> header = {"hex", "pal4.bmp", "-o", "a.h", "--format", "c"};
  const std::vector<std::string> bin = {"hex", "arrow.bmp", "-o", "a.bin", "--format", "bin"};
  const std::vector<std::string> batch = {"hex", "rgb.bmp", "pal4.bmp", "--out-dir", "out"};
  const auto convert = [](const std::string& conversion) {
    return std::vector<std::string>{"convert", conversion, "rgb.bmp", "--bmp", "a.bmp"};
  };
  const std::vector<Case> cases = {
      {hex, {"-o", "b.txt"}, "-o"},
      {{"hex", "rgb.bmp", "--output=a.txt"}, {"-ob.txt"}, "-o"},
      {{"unhex", "arrow.txt", "-o", "a.bmp"}, {"--output", "a.bmp"}, "-o"},
      {{"convert", "--copy", "rgb.bmp", "--hex", "a.txt"}, {"--hex", "b.txt"}, "--hex"},
      {convert("--copy"), {"--bmp=b.bmp"}, "--bmp"},
      {batch, {"--out-dir", "other"}, "--out-dir"},
      {Joined(hex, {"--source", "logo"}), {"--source", "logo"}, "--source"},
      {Joined(hex, {"--force"}), {"--force"}, "--force"},
      {header, {"--format", "c"}, "--format"},
      {Joined(header, {"--name", "logo"}), {"--name=logo"}, "--name"},
      {Joined(bin, {"--layout", "pages"}), {"--layout", "rows"}, "--layout"},
      {Joined(bin, {"--one-is", "white"}), {"--one-is", "black"}, "--one-is"},
      {Joined(bin, {"--one-is", "white", "--padding", "white"}), {"--padding", "black"}, "--padding"},
      {Joined(header, {"--palette", "rgb565"}), {"--palette", "rgb565"}, "--palette"},
      {Joined(header, {"--progmem"}), {"--progmem"}, "--progmem"},
      {Joined(header, {"--split"}), {"--split"}, "--split"},
      {Joined(header, {"--frames", "all"}), {"--frames=all"}, "--frames"},
      {{"hex", "pal4.bmp", "-o", "a.c", "--format", "lvgl", "--lvgl", "8"}, {"--lvgl", "9"}, "--lvgl"},
      {Joined(batch, {"-j", "2"}), {"--jobs=2"}, "--jobs"},
      {Joined(batch, {"--jobs", "2"}), {"-j2"}, "--jobs"},
      {convert("--mono"), {"--mono"}, "--mono"},
      {convert("--16"), {"--16"}, "--16"},
      {convert("--copy"), {"--copy"}, "--copy"},
      {convert("--darken"), {"--darken"}, "--darken"},
      {convert("--invert"), {"--invert"}, "--invert"},
      {Joined(convert("--mono"), {"--threshold", "100"}), {"--threshold", "100"}, "--threshold"},
      {Joined(convert("--mono"), {"--grey", "luma"}), {"--grey", "average"}, "--grey"},
      {Joined(convert("--mono"), {"--dither", "ordered"}), {"--dither", "ordered"}, "--dither"},
      {Joined(convert("--16"), {"--palette-method", "median-cut"}), {"--palette-method=frequent"}, "--palette-method"},
      {Joined(hex, {"--crop", "2x2+0+0"}), {"--crop", "2x2+1+1"}, "--crop"},
      {Joined(hex, {"--rotate", "90"}), {"--rotate", "90"}, "--rotate"},
      {Joined(hex, {"--flip", "h"}), {"--flip", "v"}, "--flip"},
      {Joined(hex, {"--resize", "3x2"}), {"--resize", "3x2"}, "--resize"},
      {Joined(hex, {"--resize", "3x2", "--fit", "cover"}), {"--fit", "stretch"}, "--fit"},
      {Joined(hex, {"--resize", "3x2", "--filter", "nearest"}), {"--filter", "nearest"}, "--filter"},
      {Joined(hex, {"--background", "black"}), {"--background", "#000000"}, "--background"},
  };
  const std::vector<std::string> start = FilesInDir();
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.line));
    RemoveAllBut(start);
    const ProgramRun once = Cli(c.line);
    EXPECT_EQ(once.exitCode, 0) << once.err;
    RemoveAllBut(start);
    ExpectRefusedCommandLine(Joined(c.line, c.again), "option " + c.name + " is given twice");
    EXPECT_EQ(FilesInDir(), start);
    covered.insert(SpelledOption(c.again.front()));
  }

  // --help and --version end the command line where they stand; every other option is in the table.
  const ProgramRun help = Cli({"--help"});
  const std::regex optionLine("^  (-[^ ,]+)(, (-[^ ,]+))?");
  std::set<std::string> listed;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (std::smatch m; std::regex_search(line, m, optionLine)) {
      for (const std::string& spelling : {m[1].str(), m[3].str()}) {
        if (!spelling.empty() && spelling != "-h" && spelling != "--help" && spelling != "--version")
          listed.insert(spelling);
      }
    }
  }
  EXPECT_EQ(covered, listed) << help.out;
}

}  // namespace
}  // namespace tarnwick
