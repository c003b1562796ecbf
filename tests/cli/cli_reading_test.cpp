// tarnwick-cli reading what it is given: pipes, devices, folders and huge files refused at once
// with nothing written, and pictures whose pixel data ends before their last pixel refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/hex_file.h"
#include "picture/bitmap.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/safe_replace.h"

namespace tarnwick {
namespace {

using namespace testing;

class TarnwickCliReading : public CliTest {
 protected:
  // The run ends by itself or is killed after 20 s: a reader that waits on a pipe shows as exit 137.
  ProgramRun Guarded(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"-s", "KILL", "20", TARNWICK_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return cli_testing::RunProgram("/usr/bin/timeout", all, Options());
  }
};

// An uncompressed BMP that needs no fitting is never held whole: the conversions and the hex data
// file read its rows as they go. Each command's peak on an 18 MB picture stays below three quarters
// of that above its peak on an 8 x 8 one (the program itself): its result (3 MB for the sixteen
// colours) and blocks, and under the sanitizers their shadow of them, but not the picture. GNU time
// measures the program alone: one started from this process would count this one's memory too.
TEST_F(TarnwickCliReading, ConvertsAndWritesTheHexOfABmpWithoutHoldingIt) {
  if (::access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "GNU time is not installed (scripts/setup.sh installs it)";
  const auto gradient = [](int x, int y) -> std::uint32_t {
    return static_cast<std::uint32_t>(x / 200 * 0x102030 + y / 400 * 0x300000) & 0xFFFFFF;
  };
  WriteFileBytes(Path("large.bmp"), BmpFile(3000, 2000, 24, {}, gradient));
  WriteFileBytes(Path("small.bmp"), BmpFile(8, 8, 24, {}, gradient));
  constexpr std::uint64_t kPixelBytes = 3000 * 2000 * 3;
  const auto peak = [&](std::vector<std::string> args, const std::string& picture) {
    std::vector<std::string> all = {"-f", "%M", "-o", Path("peak.txt"), TARNWICK_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--force", picture});
    ProgramOptions options = Options();
    options.discardOutput = true;
    const ProgramRun run = cli_testing::RunProgram("/usr/bin/time", all, options);
    EXPECT_EQ(run.exitCode, 0) << CommandLine(args) << picture;
    return std::stoull(ReadFileText(Path("peak.txt"))) * 1024;
  };
  for (const std::vector<std::string>& args : {std::vector<std::string>{"convert", "--mono", "--bmp", "mono.bmp"},
                                               {"convert", "--16", "--bmp", "sixteen.bmp"},
                                               {"hex", "-o", "-"}}) {
    SCOPED_TRACE(CommandLine(args));
    EXPECT_LT(peak(args, "large.bmp"), peak(args, "small.bmp") + kPixelBytes * 3 / 4);
  }
}

TEST_F(TarnwickCliReading, RefusesWhatIsNotARegularFileOrTooLongAtOnceAndWritesNothing) {
  constexpr std::uint64_t kThreeGiB = std::uint64_t{3} << 30;
  ASSERT_EQ(::mkfifo(Path("lone").c_str(), 0600), 0);    // nobody writes
  ASSERT_EQ(::mkfifo(Path("silent").c_str(), 0600), 0);  // a writer holds it open and never writes
  const int writer = ::open(Path("silent").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string zero = OwnDevice(Path("zero"), 5, "/dev/zero").string();  // endless zeros
  std::filesystem::create_directory(Path("folder"));
  WriteFileText(Path("zeros"), "");
  ASSERT_EQ(::truncate(Path("zeros").c_str(), static_cast<off_t>(kThreeGiB)), 0) << "cannot make a sparse file here";
  const std::string arrow = exporting::FormatHexFile(exporting::HexDataOf(ArrowPicture(), "a.bmp"));
  WriteFileText(Path("padded.txt"), arrow);
  ASSERT_EQ(::truncate(Path("padded.txt").c_str(), static_cast<off_t>(kThreeGiB)), 0);
  const std::vector<std::string> before = FilesInDir();

  struct Case {
    std::vector<std::string> args;
    std::string input;  // as the message names it
    std::string message;
  };
  const std::string streamRead = "Stream read error.";
  std::vector<Case> cases;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"unhex", "-o", "out.bmp"}, {"info"}, {"hex", "-o", "out.txt"}}) {
    const bool unhex = command.front() == "unhex";
    for (const std::string& input : {std::string("lone"), std::string("silent"), zero}) {
      cases.push_back({command, input, streamRead});
    }
    cases.push_back({command, "folder", "Is a directory"});
    cases.push_back({command, "zeros",
                     unhex ? "line 1: not a hex data file: it does not begin with \"Hex file extracted from file: \""
                           : "Bitmap image is not valid."});
  }
  cases.push_back({{"unhex", "-o", "out.bmp"}, "padded.txt",
                   "line 6: the file holds 3221225472 bytes, more than a hex data file of 16 x 2 pixels may (at most " +
                       std::to_string(arrow.find("0xFF") + 2 * 2 * 14 + (64 << 10)) + " bytes)"});
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, c.input);
    SCOPED_TRACE(CommandLine(args));
    const ProgramRun run = Guarded(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tarnwick-cli: " + c.input + ": " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FilesInDir(), before);
  }
  ::close(writer);
}

// M is the stride x height bytes of the pixel array, N the bytes the file holds of it. A file cut
// only inside the last row's padding has every pixel and is taken.
TEST_F(TarnwickCliReading, RefusesAPictureWhosePixelDataEndsBeforeItsLastPixel) {
  struct Case {
    const char* name;
    int bitsPerPixel;
    int width;      // 3 rows
    std::size_t present;
    std::string message;  // empty: taken
  };
  const Case cases[] = {
      // 1 bpp, 9 wide: stride 4, 2 bytes of the last row used.
      {"1 bpp, cut in the middle", 1, 9, 5, "the pixel data ends after 5 of 12 bytes"},
      {"1 bpp, cut in the last pixel's byte", 1, 9, 9, "the pixel data ends after 9 of 12 bytes"},
      {"1 bpp, cut in the last row's padding", 1, 9, 10, ""},
      // 4 bpp, 3 wide: stride 4, 2 bytes used.
      {"4 bpp, no pixel data", 4, 3, 0, "the pixel data ends after 0 of 12 bytes"},
      {"4 bpp, cut in the last pixel's byte", 4, 3, 9, "the pixel data ends after 9 of 12 bytes"},
      {"4 bpp, cut in the last row's padding", 4, 3, 11, ""},
      // 24 bpp, 5 wide: stride 16, 15 bytes used.
      {"24 bpp, cut in the middle", 24, 5, 20, "the pixel data ends after 20 of 48 bytes"},
      {"24 bpp, cut in the last pixel", 24, 5, 46, "the pixel data ends after 46 of 48 bytes"},
      {"24 bpp, cut in the last row's padding", 24, 5, 47, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> palette;
    if (c.bitsPerPixel == 4) palette = {0x000000, 0xFF0000, 0x00FF00};
    if (c.bitsPerPixel == 1) palette = {0x000000, 0xFFFFFF};
    Bytes file = BmpFile(c.width, 3, c.bitsPerPixel, palette, [](int x, int y) -> std::uint32_t { return (x + y) % 2; });
    const std::size_t stride = (static_cast<std::size_t>(c.width) * c.bitsPerPixel + 31) / 32 * 4;
    file.resize(file.size() - 3 * stride + c.present);
    WriteFileBytes(Path("cut.bmp"), file);
    const std::vector<std::string> before = FilesInDir();
    const std::string refusal = c.message.empty() ? "" : "tarnwick-cli: cut.bmp: " + c.message + "\n";
    const int exitCode = c.message.empty() ? 0 : 1;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"hex", "cut.bmp", "-o", "cut.txt"}, {"convert", "--copy", "cut.bmp", "--bmp", "copy.bmp"}}) {
      SCOPED_TRACE(CommandLine(args));
      const ProgramRun run = Cli(args);
      EXPECT_EQ(run.exitCode, exitCode);
      EXPECT_EQ(run.err, refusal);
      if (exitCode != 0) {
        EXPECT_EQ(FilesInDir(), before);
      }
    }
    const ProgramRun info = Cli({"info", "cut.bmp"});
    EXPECT_EQ(info.exitCode, exitCode);
    EXPECT_EQ(info.out, "cut.bmp: BMP, " + std::to_string(c.width) + "x3, " + PixelFormatWords(c.bitsPerPixel == 1 ? pf1bit : c.bitsPerPixel == 4 ? pf4bit : pf24bit) +
                            ", " + (c.bitsPerPixel == 24 ? "no palette" : std::to_string(palette.size()) + " palette entries") +
                            (c.bitsPerPixel == 1 ? ", index 0 = #000000 (black), index 1 = #FFFFFF (white)" : "") + "\n");
    EXPECT_EQ(info.err, refusal);
    std::filesystem::remove(Path("cut.txt"));
    std::filesystem::remove(Path("copy.bmp"));
  }
}

TEST_F(TarnwickCliReading, ABatchWritesTheWholePicturesWhenOneEndsEarly) {
  Bytes cut = BmpFile(5, 3, 24, {}, [](int x, int) -> std::uint32_t { return x * 0x10101; });
  cut.resize(cut.size() - 20);
  WriteFileBytes(Path("cut.bmp"), cut);
  SaveBmp(ArrowPicture(), Path("whole.bmp"));
  const ProgramRun run = Cli({"hex", "cut.bmp", "whole.bmp", "--out-dir", "out"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tarnwick-cli: cut.bmp: the pixel data ends after 28 of 48 bytes\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out/cut.txt")));
  EXPECT_TRUE(std::filesystem::exists(Path("out/whole.txt")));
}

// Run-length data is not measured: such a picture is one the CLI cannot convert anyway, and info
// shows it as it shows any other.
TEST_F(TarnwickCliReading, InfoShowsACutRunLengthPictureAsItIs) {
  const Bytes cut = BmpBuilder().bitsPerPixel(8).compression(1).width(3).height(2).colours(std::vector<tagPALETTEENTRY>(256))
                        .pixels(RleStream().run(3, 1).bytes()).bytes();
  WriteFileBytes(Path("rle.bmp"), cut);
  const ProgramRun run = Cli({"info", "rle.bmp"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "rle.bmp: BMP, 3x2, 8 bits per pixel (not supported), 256 palette entries\n");
  EXPECT_EQ(run.err, "");
}

// A 16 bpp bit-field picture whose header gives a data size smaller than its rows: what is wrong
// with it is its format, whatever that size says, so that is what the user is told.
TEST_F(TarnwickCliReading, AnUnsupportedPictureIsRefusedForItsFormatNotItsDataSize) {
  const Bytes file = BmpBuilder().bitsPerPixel(16).compression(3).masks(0xF800, 0x07E0, 0x1F).width(3).height(3)
                         .sizeImage(12).pixels(Bytes(24, 7)).bytes();
  WriteFileBytes(Path("bits.bmp"), file);
  const ProgramRun info = Cli({"info", "bits.bmp"});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.out, "bits.bmp: BMP, 3x3, 16 bits per pixel (not supported), no palette\n");
  EXPECT_EQ(info.err, "");
  const ProgramRun hex = Cli({"hex", "bits.bmp", "-o", "bits.txt"});
  EXPECT_EQ(hex.exitCode, 1);
  EXPECT_EQ(hex.err, "tarnwick-cli: bits.bmp: The format of the imported picture is not supported !\n");
}

}  // namespace
}  // namespace tarnwick
