// Batches done side by side (--jobs): every output file, message and exit status is what the same
// batch gives one picture at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "picture/bitmap.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/write_file.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TBitmap Noise(std::mt19937& random, TPixelFormat format, int width, int height) {
  TBitmap picture = NewPicture(format, width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (std::uint64_t b = 0; b < RowStride(width, picture.BitsPerPixel()); ++b)
      row[b] = static_cast<std::uint8_t>(random());
  }
  return picture;
}

class CliJobs : public CliTest {
 protected:
  // Twenty-odd inputs of every kind: good pictures of all three formats and several sizes, a picture
  // the conversion refuses, text, an empty file, a cut file, a folder and a missing name.
  void SetUp() override {
    std::mt19937 random(7);
    const TPixelFormat formats[] = {pf24bit, pf4bit, pf1bit};
    for (int i = 0; i < 18; ++i) {
      const std::string name = "p" + std::to_string(i) + ".bmp";
      SaveBmp(Noise(random, formats[i % 3], 17 + 31 * i, 3 + 7 * (i % 5)), Path(name));
      inputs_.push_back(name);
    }
    WriteFileText(Path("text.bmp"), "This is not a picture.\n");
    WriteFileText(Path("empty.bmp"), "");
    std::string cut = ReadFileText(Path("p3.bmp"));
    WriteFileText(Path("cut.bmp"), cut.substr(0, cut.size() / 2));
    fs::create_directory(Path("folder.bmp"));
    inputs_.insert(inputs_.begin() + 4, "text.bmp");
    inputs_.insert(inputs_.begin() + 9, "missing.bmp");
    inputs_.insert(inputs_.begin() + 11, "cut.bmp");
    inputs_.insert(inputs_.begin() + 13, "folder.bmp");
    inputs_.push_back("empty.bmp");
  }

  // The files under `dir`, by name, with their bytes.
  std::map<std::string, std::string> Files(const std::string& dir) const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Path(dir)))
      if (e.is_regular_file()) files[fs::relative(e.path(), Path(dir)).string()] = ReadFileText(e.path());
    return files;
  }

  struct Result {
    ProgramRun run;
    std::map<std::string, std::string> files;
  };

  // Runs `args` + --out-dir out + --jobs N in a fresh "out" (holding one stale file, so that a
  // refusal is among the messages) and keeps what it gave.
  Result RunWithJobs(std::vector<std::string> args, const std::vector<std::string>& inputs, int jobs) {
    fs::remove_all(Path("out"));
    fs::create_directory(Path("out"));
    WriteFileText(Path("out/p5.txt"), "stale");
    WriteFileText(Path("out/p5.h"), "stale");
    args.insert(args.end(), {"--out-dir", "out", "--jobs", std::to_string(jobs)});
    args.insert(args.end(), inputs.begin(), inputs.end());
    Result result{Cli(args), Files("out")};
    return result;
  }

  void ExpectSameAsOneAtATime(const std::vector<std::string>& args, const std::vector<std::string>& inputs) {
    SCOPED_TRACE(CommandLine(args));
    const Result one = RunWithJobs(args, inputs, 1);
    EXPECT_NE(one.run.err, "");  // the batch has failures to report
    for (int jobs : {2, 5}) {
      SCOPED_TRACE(jobs);
      const Result many = RunWithJobs(args, inputs, jobs);
      EXPECT_EQ(many.run.exitCode, one.run.exitCode);
      EXPECT_EQ(many.run.err, one.run.err);
      EXPECT_EQ(many.run.out, one.run.out);
      EXPECT_EQ(many.files, one.files);
    }
  }

  std::vector<std::string> inputs_;
};

TEST_F(CliJobs, EveryCommandGivesWhatOnePictureAtATimeGives) {
  ExpectSameAsOneAtATime({"hex"}, inputs_);
  ExpectSameAsOneAtATime({"hex", "--format", "c", "--split"}, inputs_);
  ExpectSameAsOneAtATime({"convert", "--mono"}, inputs_);
  ExpectSameAsOneAtATime({"convert", "--16", "--force"}, inputs_);

  // unhex reads back the hex data files of the pictures, among them a damaged one.
  ASSERT_EQ(Cli({"hex", "--out-dir", "hex", "p0.bmp", "p1.bmp", "p2.bmp", "p6.bmp", "p7.bmp"}).exitCode, 0);
  WriteFileText(Path("hex/bad.txt"), "not a hex data file\n");
  ExpectSameAsOneAtATime({"unhex"}, {"hex/p0.txt", "hex/bad.txt", "hex/p1.txt", "hex/p2.txt", "hex/gone.txt",
                                     "hex/p6.txt", "hex/p7.txt"});
}

TEST_F(CliJobs, PicturesWritingOneFileAreDoneInTurn) {
  // Two pictures of one name: the second is refused because the first wrote the file, however many
  // jobs are asked for.
  fs::create_directories(Path("a"));
  fs::create_directories(Path("b"));
  fs::copy_file(Path("p0.bmp"), Path("a/same.bmp"));
  fs::copy_file(Path("p1.bmp"), Path("b/same.bmp"));
  std::vector<std::string> inputs = inputs_;
  inputs.insert(inputs.begin() + 2, "a/same.bmp");
  inputs.push_back("b/same.bmp");
  ExpectSameAsOneAtATime({"hex", "--force"}, inputs);
}

}  // namespace
}  // namespace tarnwick
