// tarnwick-cli's round trip and C headers as a program: unhex, hex --format c, and the finish of the
// command line (attached option values, output folders, info on odd pictures, help that fails).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "convert/conversions.h"
#include "export/c_header.h"
#include "export/hex_file.h"
#include "export/hex_parse.h"
#include "picture/bitmap.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/canvas.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A picture of odd size whose pixels differ from their neighbours.
TBitmap OddPicture(TPixelFormat format, int width, int height) {
  TBitmap picture = NewPicture(format, width, height);
  // Only the 4-bit format gets a table of its own. Entry 1 is (15, 189, 3) and entry 15 is (225,
  // 35, 45): the factors keep the sixteen entries distinct and the values within a byte, so a
  // table lost or reordered on the way shows up in a comparison.
  if (format == pf4bit) {
    TPaletteEntries table;
    for (int i = 0; i < 16; ++i)
      table.push_back({static_cast<std::uint8_t>(i * 15), static_cast<std::uint8_t>(200 - i * 11),
                       static_cast<std::uint8_t>(i * 3), 0});
    picture.SetPaletteEntries(table);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The cast wraps the sum at 256, so a picture of any size gets valid channel values: x = 12,
      // y = 2 gives 348 + 166 = 514, stored as 2.
      const auto v = static_cast<std::uint8_t>(x * 29 + y * 83);
      // One-bit pictures take bit 2 of v: along row 0, v is 0, 29, 58, 87, which gives black,
      // white, black, white. Other formats spread v over the three channels, so (1, 0) becomes
      // (29, 226, 203), where 29 * 7 = 203.
      const TColor colour = format == pf1bit ? (v & 4 ? 0xFFFFFF : 0)
                                             : RGBColor(v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v * 7));
      testing::SetPixel(picture, x, y, colour);
    }
  }
  return picture;
}

std::string WithoutFirstLine(const std::string& text) { return text.substr(text.find("\r\n") + 2); }

// Builds the expected BMP through the library alone, without the program, so that a test can hold
// the program's output against it. The string carries binary data: it is built from a range, so
// zero bytes do not end it.
std::string BmpOf(const std::string& hexText) {
  const std::vector<std::uint8_t> bytes = EncodeBmp(exporting::ParseHexFile(hexText).picture);
  return {bytes.begin(), bytes.end()};
}

// Gives each test its own set of small inputs whose rows do not fill their last byte or word, plus
// one hex data file made by the library rather than by the program under test.
class TarnwickCliRoundTrip : public CliTest {
 protected:
  void SetUp() override {
    // The widths are chosen for their leftovers: 13 one-bit pixels leave 3 bits free in the second
    // byte, 7 four-bit pixels leave half a byte, and 9 pixels of 3 bytes make 27, which a BMP row
    // pads to 28.
    SaveBmp(OddPicture(pf1bit, 13, 3), Path("mono.bmp"));
    SaveBmp(OddPicture(pf4bit, 7, 5), Path("pal4.bmp"));
    SaveBmp(OddPicture(pf24bit, 9, 3), Path("rgb.bmp"));
    // Three words a row, the last one with its free bits 0; 16-bit rows 0xA5C0 and 0x0140.
    const TBitmap arrow = PictureWithRows(pf1bit, 10, {{0xA5, 0xC0}, {0x01, 0x40}});
    // Ten pixels fill one byte and the top two bits of the next, so 0xC0 and 0x40 leave the low
    // six bits 0. The bad-file test relies on these exact rows being the end of the text.
    arrowText_ = exporting::FormatHexFile(exporting::HexData{"arrow.bmp", arrow, std::nullopt});
    WriteFileText(Path("arrow.txt"), arrowText_);
  }

  // The content of arrow.txt, kept so that tests can derive the expected BMP from it or cut it up
  // into damaged files.
  std::string arrowText_;
};

// hex, unhex, hex: the same file but for line 1, and the BMP the parsed picture encodes to.
TEST_F(TarnwickCliRoundTrip, HexThenUnhexThenHexGivesTheSameFile) {
  // The list holds C strings; declaring the variable as std::string is what lets the file names
  // below be joined with +.
  for (const std::string name : {"mono", "pal4", "rgb"}) {
    SCOPED_TRACE(name);
    // The later steps read this file, so a failure here has to end the test rather than merely be
    // recorded.
    ASSERT_EQ(Cli({"hex", name + ".bmp", "-o", name + ".txt"}).exitCode, 0);
    const ProgramRun unhex = Cli({"unhex", name + ".txt", "-o", name + "-back.bmp"});
    ASSERT_EQ(unhex.exitCode, 0) << unhex.err;
    EXPECT_EQ(unhex.err, "");
    const std::string text = ReadFileText(Path(name + ".txt"));
    EXPECT_EQ(ReadFileText(Path(name + "-back.bmp")), BmpOf(text));
    ASSERT_EQ(Cli({"hex", name + "-back.bmp", "-o", name + "-again.txt"}).exitCode, 0);
    EXPECT_EQ(WithoutFirstLine(ReadFileText(Path(name + "-again.txt"))), WithoutFirstLine(text));
  }
}

TEST_F(TarnwickCliRoundTrip, UnhexGivesA4BppFileWithoutTableTheSixteenDefaultColours) {
  // The picture carries OddPicture's table, but the hex data is given none, so those colours do
  // not reach the file. The comparison with the default palette below would fail if they did.
  exporting::HexData dots{"dots.bmp", OddPicture(pf4bit, 3, 1), std::nullopt};
  WriteFileText(Path("dots.txt"), exporting::FormatHexFile(dots));
  ASSERT_EQ(Cli({"unhex", "dots.txt", "-o", "dots.bmp"}).exitCode, 0);
  const TBitmap back = LoadedPicture(Path("dots.bmp"));
  // Must be an ASSERT: the next line dereferences the pointer.
  ASSERT_NE(back.Palette(), nullptr);
  EXPECT_EQ(*back.Palette(), SystemPalette16());
  EXPECT_EQ(Cli({"info", "dots.bmp"}).out, "dots.bmp: BMP, 3x1, 4 bits per pixel, 16 palette entries\n");
}

// The steps share one folder and build on each other: a.bmp, written with an attached option
// value, is later the existing file that must not be overwritten.
TEST_F(TarnwickCliRoundTrip, UnhexWritesWhereTheOtherCommandsWrite) {
  const std::string bmp = BmpOf(arrowText_);
  const ProgramRun toStdout = Cli({"unhex", "arrow.txt", "-o", "-"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, bmp);

  // One case attaches the value to the short option, the other uses = and puts the option before
  // the input. Only the first list spells out its type; the second takes it from there.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"unhex", "arrow.txt", "-oa.bmp"},
                                               {"unhex", "--output=b.bmp", "arrow.txt"}}) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  EXPECT_EQ(ReadFileText(Path("a.bmp")), bmp);
  EXPECT_EQ(ReadFileText(Path("b.bmp")), bmp);

  // SetUp makes only rgb.bmp, so the second input of the batch has to be produced first.
  ASSERT_EQ(Cli({"hex", "rgb.bmp", "-o", "rgb.txt"}).exitCode, 0);
  // Neither new nor new/folder exists yet. Each output takes its input's name with .txt changed to
  // .bmp.
  const ProgramRun batch = Cli({"unhex", "arrow.txt", "rgb.txt", "--out-dir=new/folder"});
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_EQ(ReadFileText(Path("new/folder/arrow.bmp")), bmp);
  EXPECT_EQ(ReadFileText(Path("new/folder/rgb.bmp")), BmpOf(ReadFileText(Path("rgb.txt"))));

  const ProgramRun refused = Cli({"unhex", "arrow.txt", "-o", "a.bmp"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "tarnwick-cli: a.bmp: The file already exists; --force replaces it.\n");
  // a.bmp already holds the right bytes from the loop above. Overwriting it with \"old\" makes the
  // comparison after --force prove that the file was really replaced.
  WriteFileText(Path("a.bmp"), "old");
  EXPECT_EQ(Cli({"unhex", "arrow.txt", "-o", "a.bmp", "--force"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("a.bmp")), bmp);
  // A write that fails is reported with the output it concerns, and the run fails.
  const ProgramRun failed = Cli({"unhex", "arrow.txt", "-o", "missing/a.bmp"});
  EXPECT_EQ(failed.exitCode, 1);
  // Unlike --out-dir, -o does not create a missing folder. The end of the message is the system's
  // own error text.
  EXPECT_EQ(failed.err, "tarnwick-cli: missing/a.bmp: Cannot create file \"missing/a.bmp\". No such file or directory.\n");
}

// One row per kind of bad file: the file and line named, exit 1, nothing written.
TEST_F(TarnwickCliRoundTrip, UnhexNamesTheFileAndLineOfABadFileAndWritesNothing) {
  const std::string rows = "0xA5, 0xC0, \r\n0x01, 0x40\r\n";
  const std::string header = arrowText_.substr(0, arrowText_.size() - rows.size());
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"not a hex data file", ReadFileText(Path("rgb.bmp")),
       "line 1: not a hex data file: it does not begin with \"Hex file extracted from file: \""},
      {"cut short", header + "0xA5, 0xC0, \r\n", "line 12: the file ends too early: expected 2 rows, found 1"},
      {"words that do not match the width", header + "0xA5, \r\n0x01, 0x40\r\n", "line 11: expected 2 words, found 1"},
      {"a bad word", header + "0xA5, 0xC0, \r\n0x01, 0x4O\r\n",
       "line 12: bad word \"0x4O\" (expected 0x and 2 hex digits)"},
  };
  // Each round rewrites bad.txt, and the batch after the loop reads what the last one left: the
  // word 0x4O, which ends in a letter O and not a zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(Path("bad.txt"), c.text);
    const ProgramRun run = Cli({"unhex", "bad.txt", "-o", "bad.bmp"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tarnwick-cli: bad.txt: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(Path("bad.bmp")));
  }

  fs::create_directory(Path("folder.txt"));
  // The good file comes last, so its output shows that the batch carries on after three different
  // failures, while the exit code still reports them.
  const ProgramRun batch = Cli({"unhex", "bad.txt", "missing.txt", "folder.txt", "arrow.txt", "--out-dir", "out"});
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_EQ(batch.err,
            "tarnwick-cli: bad.txt: line 12: bad word \"0x4O\" (expected 0x and 2 hex digits)\n"
            "tarnwick-cli: missing.txt: The hex data file does not exist.\n"
            "tarnwick-cli: folder.txt: Is a directory\n");
  EXPECT_FALSE(fs::exists(Path("out/bad.bmp")));
  EXPECT_EQ(ReadFileText(Path("out/arrow.bmp")), BmpOf(arrowText_));
}

TEST_F(TarnwickCliRoundTrip, FormatCWritesTheHexDataFilesWordsAsACHeader) {
  // The hyphen cannot stand in a C identifier, so this name shows the default array name being
  // adapted to logo_1bpp.
  fs::copy_file(Path("mono.bmp"), Path("logo-1bpp.bmp"));
  // Builds the header through the library: picture is both the file to load and the source name
  // recorded in the data, name is the prefix of the C arrays.
  const auto expected = [&](const std::string& picture, const std::string& name) {
    return exporting::FormatCHeader(exporting::HexDataOf(LoadedPicture(Path(picture)), picture), name);
  };
  ASSERT_EQ(Cli({"hex", "logo-1bpp.bmp", "--format", "c", "-o", "logo.h"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("logo.h")), expected("logo-1bpp.bmp", "logo_1bpp"));

  ASSERT_EQ(Cli({"hex", "pal4.bmp", "--format=c", "--name=splash", "-opal4.h"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("pal4.h")), expected("pal4.bmp", "splash"));

  const ProgramRun toStdout = Cli({"hex", "rgb.bmp", "--format", "c", "-o", "-"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, expected("rgb.bmp", "rgb"));

  ASSERT_EQ(Cli({"hex", "mono.bmp", "rgb.bmp", "--format", "c", "--out-dir", "headers"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("headers/mono.h")), expected("mono.bmp", "mono"));
  EXPECT_EQ(ReadFileText(Path("headers/rgb.h")), expected("rgb.bmp", "rgb"));

  // The converted picture's hex data, as `convert --hex` writes it.
  const TBitmap converted = RunConversion(Conversion::SixteenColors, LoadedPicture(Path("rgb.bmp")));
  // The arrays are named after the input picture, not the output, so rgb16.h and conv/rgb.h below
  // must have identical content.
  const std::string convertedHeader = exporting::FormatCHeader(exporting::HexDataOf(converted, "rgb.bmp"), "rgb");
  ASSERT_EQ(Cli({"convert", "--16", "rgb.bmp", "--hex=rgb16.h", "--format", "c", "--bmp=rgb16.bmp"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("rgb16.h")), convertedHeader);
  ASSERT_EQ(Cli({"convert", "--16", "rgb.bmp", "--out-dir", "conv", "--format", "c"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("conv/rgb.h")), convertedHeader);
  EXPECT_TRUE(fs::exists(Path("conv/rgb.bmp")));
  // With --format c the header takes the place of the .txt file in the output folder; it is not
  // written in addition to it.
  EXPECT_FALSE(fs::exists(Path("conv/rgb.txt")));
}

TEST_F(TarnwickCliRoundTrip, OutputFoldersAreCreatedAndFoldersAreNeverTakenForFiles) {
  ASSERT_EQ(Cli({"hex", "rgb.bmp", "--out-dir", "a/b/c"}).exitCode, 0);
  EXPECT_TRUE(fs::is_regular_file(Path("a/b/c/rgb.txt")));

  fs::create_directory(Path("folder"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The --force rows show that the option replaces files but not folders. The --out-dir row is the
  // reverse mistake, an existing file given where a folder is needed.
  const Case cases[] = {
      {{"hex", "rgb.bmp", "-o", "folder"}, "tarnwick-cli: folder: Is a directory\n"},
      {{"hex", "rgb.bmp", "-o", "folder", "--force"}, "tarnwick-cli: folder: Is a directory\n"},
      {{"convert", "--copy", "rgb.bmp", "--bmp", "folder", "--force"}, "tarnwick-cli: folder: Is a directory\n"},
      {{"unhex", "arrow.txt", "-o", "folder", "--force"}, "tarnwick-cli: folder: Is a directory\n"},
      {{"hex", "rgb.bmp", "--out-dir", "arrow.txt"}, "tarnwick-cli: arrow.txt: Not a directory\n"},
      {{"info", "folder", "rgb.bmp"}, "tarnwick-cli: folder: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.args));
    const ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(fs::is_empty(Path("folder")));
}

TEST_F(TarnwickCliRoundTrip, InfoNamesTheBitsPerPixelOfAPictureItCannotConvert) {
  // 64 x 32 at 8 bpp with 256 colours: loads, but has no conversion and no hex layout.
  const Bytes pixels(64 * 32, 7);
  // The 2048 pixel bytes can be used as they are, since a row of 64 bytes is already a multiple of
  // 4 and needs no BMP padding.
  WriteFileBytes(Path("grey.bmp"),
                 BmpBuilder().bitsPerPixel(8).width(64).height(32).colours(Greys(256)).pixels(pixels).bytes());
  const ProgramRun run = Cli({"info", "grey.bmp"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "grey.bmp: BMP, 64x32, 8 bits per pixel (not supported), 256 palette entries\n");
}

TEST_F(TarnwickCliRoundTrip, RefusesBadUsesOfTheNewCommandAndOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // The inputs need not exist for a refusal: SetUp makes no rgb.txt, yet the second row expects
  // the complaint about -o. The last two rows separate an unknown short option from -o with an
  // attached value, which is recognised and then refused for convert.
  const Case cases[] = {
      {{"unhex", "arrow.txt"}, "unhex needs -o OUT or --out-dir DIR"},
      {{"unhex", "arrow.txt", "rgb.txt", "-o", "x.bmp"},
       "-o names the output of one picture; use --out-dir DIR for several pictures"},
      {{"unhex", "arrow.txt", "-o", "x.bmp", "--out-dir", "d"}, "give either -o OUT or --out-dir DIR, not both"},
      {{"unhex", "arrow.txt", "-o", "x.bmp", "--source", "s"}, "option --source does not apply to unhex"},
      {{"unhex", "arrow.txt", "-o", "x.bmp", "--format", "c"}, "option --format does not apply to unhex"},
      {{"hex", "rgb.bmp", "-o", "x.h", "--format", "png"}, "unknown format \"png\" (hex, c, bin, lvgl or lvgl-bin)"},
      {{"hex", "rgb.bmp", "-o", "x.h", "--format", "c", "--format", "c"}, "option --format is given twice"},
      {{"hex", "rgb.bmp", "-o", "x.h", "--format", "c", "--name", "1st"},
       "--name \"1st\" is not a C identifier (letters, digits and _, not first a digit)"},
      {{"hex", "rgb.bmp", "-o", "x.txt", "--name", "logo"}, "--name applies to --format c and lvgl"},
      {{"hex", "rgb.bmp", "mono.bmp", "--out-dir", "d", "--format", "c", "--name", "logo"},
       "--name names the arrays of one picture; without it each picture's file name is used"},
      {{"convert", "--copy", "rgb.bmp", "--bmp", "x.bmp", "--format", "c"},
       "--format applies to the hex output: give --hex OUT or --out-dir DIR"},
      {{"hex", "rgb.bmp", "-xyz"}, "unknown option \"-xyz\""},
      {{"convert", "--copy", "rgb.bmp", "-ox.txt"}, "option -o does not apply to convert"},
  };
  // Taken before the loop, so that the comparison afterwards catches a file left behind under any
  // name, not just the ones checked below.
  const std::vector<std::string> before = FilesInDir();
  for (const Case& c : cases) ExpectRefusedCommandLine(c.args, c.reason);
  EXPECT_EQ(FilesInDir(), before);
  EXPECT_FALSE(fs::exists(Path("x.bmp")));
  EXPECT_FALSE(fs::exists(Path("x.h")));
  EXPECT_FALSE(fs::exists(Path("d")));
}

TEST_F(TarnwickCliRoundTrip, HelpNamesTheNewCommandAndReportsWhenItCannotBeWritten) {
  const ProgramRun help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("  tarnwick-cli unhex FILE.txt -o OUT.bmp\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--format FORMAT"), std::string::npos);
  EXPECT_NE(help.out.find("--name NAME"), std::string::npos);

  ProgramOptions full = Options();
  // On Linux, writes to this device fail with \"No space left on device\", so the run exits 0 only
  // if the program ignores the failed write.
  full.stdoutFile = "/dev/full";
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    const ProgramRun run = Cli({arg}, full);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tarnwick-cli: standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace tarnwick
