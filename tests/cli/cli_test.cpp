// tarnwick-cli run as a program: each command, batches, --force, standard output and bad command
// lines. Expected files come from the same library calls the window makes, plus one golden file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "convert/conversions.h"
#include "export/hex_file.h"
#include "picture/bitmap.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/canvas.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/safe_replace.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// 7 x 5, 24 bpp, 21 colours of which some repeat: the sixteen-colour conversion has to choose.
TBitmap Colourful24() {
  // The colour number c runs from 0 to 20. Along a row 3x takes seven different values modulo 21,
  // and y * 5 moves the row to another remainder modulo 3: rows 0, 1 and 2 give the remainders 0,
  // 2 and 1 and so hold all 21 colours between them, while rows 3 and 4 repeat the colours of rows
  // 0 and 1.
  TBitmap picture = NewPicture(pf24bit, 7, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int c = (x * 3 + y * 5) % 21;
      // Green and blue stay in a byte without wrapping: at c = 20 they are 255 - 180 = 75 and 240.
      // Red does wrap, for c = 4 to 268 - 256 = 12, hence its modulo. Green differs for each c, so
      // no two colour numbers give the same colour.
      testing::SetPixel(picture, x, y,
                        RGBColor(static_cast<std::uint8_t>((c * 67) % 256), static_cast<std::uint8_t>(255 - c * 9),
                                 static_cast<std::uint8_t>(c * 12)));
    }
  }
  return picture;
}

// 5 x 3, 4 bpp, with a colour table of its own.
TBitmap Indexed4() {
  TPaletteEntries palette;
  // The largest index, 15, gives 240, 60 and 105, so the casts lose nothing and the sixteen
  // entries are all different.
  for (int i = 0; i < 16; ++i)
    palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 13),
                       static_cast<std::uint8_t>(i * 7), 0});
  // Two pixels share a byte, the left one in the high half. Five pixels take two and a half bytes,
  // so the low half of each third byte is filler: 0x01, 0x23, 0x40 are the indexes 0, 1, 2, 3, 4
  // and an unused 0.
  return PictureWithRows(pf4bit, 5, {{0x01, 0x23, 0x40}, {0xFE, 0xDC, 0xB0}, {0x5A, 0x69, 0x70}}, palette);
}

// A 1 x 1 picture of 8 bits per pixel with 256 colours: loads, but is not supported.
std::vector<std::uint8_t> Indexed8File() {
  // The one pixel has index 7. The three zeros after it pad the row to the multiple of four bytes
  // that BMP requires.
  return BmpBuilder().bitsPerPixel(8).colours(Greys(256)).pixels({7, 0, 0, 0}).bytes();
}

// The picture's path and the source text are separate because the hex file quotes the name from
// the command line, such as "rgb.bmp", while this process opens the file by its path in the test's
// folder.
std::string OriginalHex(const fs::path& picture, const std::string& source) {
  return exporting::FormatHexFile(exporting::HexDataOf(LoadedPicture(picture), source));
}

// The BMP is kept as a string, zero bytes included, so that it compares byte for byte with what
// ReadFileText returns and with a run's captured output.
struct ConvertedFiles {
  std::string hex;
  std::string bmp;
};

// Loads and converts once, then makes both files from that one converted picture. A caller must
// have a conversion that the picture allows; the refused cases are not sent through here.
ConvertedFiles Converted(Conversion conversion, const fs::path& picture, const std::string& source) {
  const TBitmap converted = RunConversion(conversion, LoadedPicture(picture));
  const std::vector<std::uint8_t> bmp = EncodeBmp(converted);
  return {exporting::FormatHexFile(exporting::HexDataOf(converted, source)), std::string(bmp.begin(), bmp.end())};
}

// Every test starts with the same seven inputs. The first three can be converted; the others each
// stop at a different point: empty.bmp and pal8.bmp load but have no supported format, text.bmp is
// not a BMP at all, and short.bmp breaks off. Tests rely on the exact names, since messages and
// output names are built from them.
class TarnwickCli : public CliTest {
 protected:
  void SetUp() override {
    SaveBmp(Colourful24(), Path("rgb.bmp"));
    SaveBmp(Indexed4(), Path("pal4.bmp"));
    SaveBmp(ArrowPicture(), Path("arrow.bmp"));
    WriteFileText(Path("empty.bmp"), "");
    WriteFileBytes(Path("pal8.bmp"), Indexed8File());
    WriteFileText(Path("text.bmp"), "This is not a picture.\n");
    // Has the BMP signature but ends inside the 14-byte file header, so it fails as a read error
    // and not, like text.bmp, as an invalid image.
    WriteFileText(Path("short.bmp"), "BM\x10\0\0\0");
  }
};

// Describing a picture is not converting it: empty.bmp and pal8.bmp, which hex refuses, are listed
// here with exit code 0. The colours behind index 0 and 1 are spelled out for the 1 bpp picture
// but not for the 4 bpp one.
TEST_F(TarnwickCli, InfoPrintsSizeFormatWordsAndPaletteOfEachPicture) {
  const ProgramRun run = Cli({"info", "rgb.bmp", "pal4.bmp", "arrow.bmp", "empty.bmp", "pal8.bmp"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "rgb.bmp: BMP, 7x5, 24 bits per pixel, no palette\n"
            "pal4.bmp: BMP, 5x3, 4 bits per pixel, 16 palette entries\n"
            "arrow.bmp: BMP, 16x2, 1 bit per pixel, 2 palette entries, index 0 = #000000 (black), index 1 = #FFFFFF (white)\n"
            "empty.bmp: BMP, 0x0, not supported, no palette\n"
            "pal8.bmp: BMP, 1x1, 8 bits per pixel (not supported), 256 palette entries\n");
  EXPECT_EQ(run.err, "");
}

// Good and bad inputs alternate, so a run that stopped at its first error would lose the lines of
// rgb.bmp and arrow.bmp. Descriptions go to standard output and errors to standard error, each in
// the order of the arguments, and a single failure is enough for exit code 1.
TEST_F(TarnwickCli, InfoReportsLoadErrorsAsTheWindowsBoxAndGoesOn) {
  const ProgramRun run =
      Cli({"info", "text.bmp", "missing.bmp", "rgb.bmp", "short.bmp", ".", "arrow.bmp"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "rgb.bmp: BMP, 7x5, 24 bits per pixel, no palette\n"
            "arrow.bmp: BMP, 16x2, 1 bit per pixel, 2 palette entries, index 0 = #000000 (black), index 1 = #FFFFFF (white)\n");
  EXPECT_EQ(run.err,
            "tarnwick-cli: text.bmp: Bitmap image is not valid.\n"
            "tarnwick-cli: missing.bmp: The picture does not exist.\n"
            "tarnwick-cli: short.bmp: Stream read error.\n"
            "tarnwick-cli: .: Is a directory\n");
}

// The other comparisons of hex files here use the library's formatter on both sides, so a change
// in its layout would pass them unnoticed. This one compares with a stored file and would fail.
// The --source text is part of the output and has to match the one in the stored file.
TEST_F(TarnwickCli, HexWritesTheGoldenFileOfASmallPicture) {
  const ProgramRun run = Cli({"hex", "arrow.bmp", "-o", "arrow.txt", "--source", "C:\\images\\arrow.bmp"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileText(Path("arrow.txt")), ReadFileText(TARNWICK_TEST_DATA_DIR "/export/arrow_1bpp.txt"));
}

TEST_F(TarnwickCli, HexQuotesThePathAsGivenOrTheSourceText) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string picture;
    std::string expectedSource;
  };
  // The path is quoted exactly as typed: "./pal4.bmp" keeps its dot and an absolute path stays
  // absolute. --source replaces it wherever it stands among the arguments, and the last case
  // covers the spelling of long options with an equals sign.
  const std::vector<Case> cases = {
      {"relative path", {"hex", "rgb.bmp", "-o", "a.txt"}, "rgb.bmp", "rgb.bmp"},
      {"dotted path", {"hex", "./pal4.bmp", "-o", "a.txt"}, "pal4.bmp", "./pal4.bmp"},
      {"absolute path", {"hex", Path("arrow.bmp"), "-o", "a.txt"}, "arrow.bmp", Path("arrow.bmp")},
      {"source text", {"hex", "--source", "D:\\pictures\\été.bmp", "rgb.bmp", "-o", "a.txt"}, "rgb.bmp",
       "D:\\pictures\\été.bmp"},
      {"source= form", {"hex", "rgb.bmp", "--source=firmware logo", "--output=a.txt"}, "rgb.bmp", "firmware logo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without --force an existing output is refused, so each case has to start without the file of
    // the one before. Removing it also keeps an old result from passing for a new one.
    fs::remove(Path("a.txt"));
    const ProgramRun run = Cli(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileText(Path("a.txt")), OriginalHex(Path(c.picture), c.expectedSource));
  }
}

// Both pictures load, so the refusal comes from their format. The second message shows that the
// batch goes on after the first refusal, and neither picture may leave an output behind.
TEST_F(TarnwickCli, HexRefusesPicturesWithoutHexLayout) {
  const ProgramRun run = Cli({"hex", "pal8.bmp", "empty.bmp", "--out-dir", "."});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "tarnwick-cli: pal8.bmp: The format of the imported picture is not supported !\n"
            "tarnwick-cli: empty.bmp: The format of the imported picture is not supported !\n");
  EXPECT_FALSE(fs::exists(Path("pal8.txt")));
  EXPECT_FALSE(fs::exists(Path("empty.txt")));
}

// Every conversion on every kind of picture: the window's refusal text, or the files the
// window's save commands write (the same library calls, made in this process).
TEST_F(TarnwickCli, ConvertWritesWhatTheWindowWritesOrRefusesWithItsText) {
  const std::string unsupported = "The format of the imported picture is not supported !";
  struct Case {
    const char* flag;
    Conversion conversion;
    std::string picture;
    std::string refusal;  // empty: converts
  };
  // Copy and invert take 1, 4 and 24 bpp, darken takes 24 bpp alone, and the two reductions refuse
  // a picture that already has as few colours or fewer. The texts are compared character by
  // character, so the one without a space before its exclamation mark must stay that way.
  const std::vector<Case> cases = {
      {"--mono", Conversion::Monochrome, "rgb.bmp", ""},
      {"--mono", Conversion::Monochrome, "pal4.bmp", ""},
      {"--mono", Conversion::Monochrome, "arrow.bmp", "The original picture is already in 1 bpp format !"},
      {"--mono", Conversion::Monochrome, "empty.bmp", unsupported},
      {"--16", Conversion::SixteenColors, "rgb.bmp", ""},
      {"--16", Conversion::SixteenColors, "pal4.bmp", "The original picture is already in 4 bpp format !"},
      {"--16", Conversion::SixteenColors, "arrow.bmp", "The original picture is in 1 bpp format!"},
      {"--16", Conversion::SixteenColors, "pal8.bmp", unsupported},
      {"--copy", Conversion::Copy, "rgb.bmp", ""},
      {"--copy", Conversion::Copy, "pal4.bmp", ""},
      {"--copy", Conversion::Copy, "arrow.bmp", ""},
      {"--copy", Conversion::Copy, "empty.bmp", unsupported},
      {"--darken", Conversion::Darken, "rgb.bmp", ""},
      {"--darken", Conversion::Darken, "pal4.bmp", "The original picture is not in 24 bpp format !"},
      {"--darken", Conversion::Darken, "arrow.bmp", "The original picture is not in 24 bpp format !"},
      {"--invert", Conversion::Invert, "rgb.bmp", ""},
      {"--invert", Conversion::Invert, "pal4.bmp", ""},
      {"--invert", Conversion::Invert, "arrow.bmp", ""},
      {"--invert", Conversion::Invert, "pal8.bmp", unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.picture);
    fs::remove(Path("out.txt"));
    fs::remove(Path("out.bmp"));
    // Both outputs are asked for in one run, so a refused conversion has to leave neither of them,
    // and a successful one has to make both from the same converted picture.
    const ProgramRun run = Cli({"convert", c.flag, c.picture, "--hex", "out.txt", "--bmp", "out.bmp"});
    if (!c.refusal.empty()) {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, "tarnwick-cli: " + c.picture + ": " + c.refusal + "\n");
      EXPECT_FALSE(fs::exists(Path("out.txt")));
      EXPECT_FALSE(fs::exists(Path("out.bmp")));
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ConvertedFiles expected = Converted(c.conversion, Path(c.picture), c.picture);
    EXPECT_EQ(ReadFileText(Path("out.txt")), expected.hex);
    EXPECT_EQ(ReadFileText(Path("out.bmp")), expected.bmp);
  }
}

// Each output is asked for in a run of its own and must equal the one a full conversion gives, so
// neither may depend on the other being requested.
TEST_F(TarnwickCli, ConvertWritesOnlyTheOutputsAskedFor) {
  ASSERT_EQ(Cli({"convert", "--16", "rgb.bmp", "--bmp", "only.bmp"}).exitCode, 0);
  ASSERT_EQ(Cli({"convert", "--16", "rgb.bmp", "--hex", "only.txt"}).exitCode, 0);
  const ConvertedFiles expected = Converted(Conversion::SixteenColors, Path("rgb.bmp"), "rgb.bmp");
  EXPECT_EQ(ReadFileText(Path("only.bmp")), expected.bmp);
  EXPECT_EQ(ReadFileText(Path("only.txt")), expected.hex);
  EXPECT_FALSE(fs::exists(Path("only.bmp.bmp")));  // the BMP name is used as given
}

TEST_F(TarnwickCli, BatchWritesTheGoodPicturesWhenOneFails) {
  fs::create_directory(Path("out"));
  // Output names are the picture's name with its extension replaced: rgb.bmp becomes out/rgb.txt.
  // The failing pictures stand between and after good ones, and the exit code is 1 although two
  // files were written.
  const ProgramRun hex = Cli({"hex", "--out-dir", "out", "rgb.bmp", "text.bmp", "pal4.bmp", "missing.bmp"});
  EXPECT_EQ(hex.exitCode, 1);
  EXPECT_EQ(hex.err,
            "tarnwick-cli: text.bmp: Bitmap image is not valid.\n"
            "tarnwick-cli: missing.bmp: The picture does not exist.\n");
  EXPECT_EQ(ReadFileText(Path("out/rgb.txt")), OriginalHex(Path("rgb.bmp"), "rgb.bmp"));
  EXPECT_EQ(ReadFileText(Path("out/pal4.txt")), OriginalHex(Path("pal4.bmp"), "pal4.bmp"));
  EXPECT_FALSE(fs::exists(Path("out/text.txt")));
  EXPECT_FALSE(fs::exists(Path("out/missing.txt")));

  fs::create_directory(Path("conv"));
  // Here the failure is a refused conversion and not a failed load: arrow.bmp is 1 bpp already.
  // With --out-dir, convert writes both a .txt and a .bmp for each picture, so both must be
  // missing for the refused one.
  const ProgramRun convert = Cli({"convert", "--mono", "rgb.bmp", "arrow.bmp", "pal4.bmp", "--out-dir", "conv"});
  EXPECT_EQ(convert.exitCode, 1);
  EXPECT_EQ(convert.err, "tarnwick-cli: arrow.bmp: The original picture is already in 1 bpp format !\n");
  for (const char* name : {"rgb", "pal4"}) {
    SCOPED_TRACE(name);
    const std::string input = std::string(name) + ".bmp";
    const ConvertedFiles expected = Converted(Conversion::Monochrome, Path(input), input);
    EXPECT_EQ(ReadFileText(Path("conv/" + std::string(name) + ".txt")), expected.hex);
    EXPECT_EQ(ReadFileText(Path("conv/" + std::string(name) + ".bmp")), expected.bmp);
  }
  EXPECT_FALSE(fs::exists(Path("conv/arrow.txt")));
  EXPECT_FALSE(fs::exists(Path("conv/arrow.bmp")));
}

TEST_F(TarnwickCli, ExistingOutputIsKeptWithoutForceAndReplacedWithIt) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes the existing output
  };
  // A dangling link exists too: writing through it would create a file the user did not name.
  const Case cases[] = {
      {"a file", [](const fs::path& p) { WriteFileText(p, "keep me"); }},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink("gone.txt", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // fs::remove deletes a link itself and not what it points to, so the link's target needs a
    // removal of its own. Both must be gone before make runs, as creating a link over an existing
    // name fails.
    fs::remove(Path("old.txt"));
    fs::remove(Path("gone.txt"));
    c.make(Path("old.txt"));
    // symlink_status looks at the link itself. A call that follows links would report a dangling
    // one as not found, and the check below could not tell whether the link was kept.
    const auto before = fs::symlink_status(Path("old.txt")).type();
    const ProgramRun refused = Cli({"hex", "rgb.bmp", "-o", "old.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tarnwick-cli: old.txt: The file already exists; --force replaces it.\n");
    EXPECT_EQ(fs::symlink_status(Path("old.txt")).type(), before);
    EXPECT_EQ(ReadFileText(Path("old.txt")), before == fs::file_type::symlink ? "" : "keep me");
    EXPECT_FALSE(fs::exists(Path("gone.txt")));

    const ProgramRun forced = Cli({"hex", "rgb.bmp", "-o", "old.txt", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // Only the content reached through old.txt counts here, not whether that name is still a link.
    EXPECT_EQ(ReadFileText(Path("old.txt")), OriginalHex(Path("rgb.bmp"), "rgb.bmp"));
  }
}

// The hex file could be written without trouble; it is the BMP that is refused. Its absence
// afterwards shows that a picture's outputs succeed or fail together.
TEST_F(TarnwickCli, ARefusedOutputLeavesTheOtherOutputOfThePictureUnwritten) {
  WriteFileText(Path("old.bmp"), "keep me");
  const ProgramRun run = Cli({"convert", "--invert", "rgb.bmp", "--hex", "new.txt", "--bmp", "old.bmp"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tarnwick-cli: old.bmp: The file already exists; --force replaces it.\n");
  EXPECT_FALSE(fs::exists(Path("new.txt")));
  EXPECT_EQ(ReadFileText(Path("old.bmp")), "keep me");
}

TEST_F(TarnwickCli, ForceNeverReplacesAnInputOrAnEarlierOutputOfTheRun) {
  const std::string original = ReadFileText(Path("rgb.bmp"));
  // The output is spelled "./rgb.bmp" and the input "rgb.bmp", so comparing the two names as text
  // would miss that they are the same file and --force would overwrite the input.
  const ProgramRun self = Cli({"convert", "--copy", "rgb.bmp", "--bmp", "./rgb.bmp", "--force"});
  EXPECT_EQ(self.exitCode, 1);
  EXPECT_EQ(self.err, "tarnwick-cli: ./rgb.bmp: The file is one of the input pictures; it is never replaced.\n");
  EXPECT_EQ(ReadFileText(Path("rgb.bmp")), original);

  // Converting into the pictures' own folder would turn rgb.bmp into its own output.
  const ProgramRun inPlace = Cli({"convert", "--copy", "rgb.bmp", "--out-dir", ".", "--force"});
  EXPECT_EQ(inPlace.exitCode, 1);
  EXPECT_EQ(ReadFileText(Path("rgb.bmp")), original);
  // The hex file would not have replaced anything, but it belongs to the same picture as the
  // refused BMP and is held back with it.
  EXPECT_FALSE(fs::exists(Path("rgb.txt")));

  // Two pictures of the same name in different folders map to one output name.
  fs::create_directories(Path("a"));
  fs::create_directories(Path("b"));
  fs::copy_file(Path("rgb.bmp"), Path("a/p.bmp"));
  fs::copy_file(Path("pal4.bmp"), Path("b/p.bmp"));
  fs::create_directory(Path("out"));
  const ProgramRun clash = Cli({"hex", "a/p.bmp", "b/p.bmp", "--out-dir", "out", "--force"});
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_EQ(clash.err,
            "tarnwick-cli: out/p.txt: The file was written earlier in this run from another picture; it is not "
            "replaced.\n");
  // The expected text quotes a/p.bmp, which proves that the first picture's output survived and
  // the second did not overwrite it. --force covers files from before the run, not those the run
  // wrote itself.
  EXPECT_EQ(ReadFileText(Path("out/p.txt")), OriginalHex(Path("a/p.bmp"), "a/p.bmp"));
}

TEST_F(TarnwickCli, OutputsGoToStandardOutputForDash) {
  const ProgramRun hex = Cli({"hex", "pal4.bmp", "-o", "-"});
  EXPECT_EQ(hex.exitCode, 0) << hex.err;
  EXPECT_EQ(hex.out, OriginalHex(Path("pal4.bmp"), "pal4.bmp"));

  const ConvertedFiles expected = Converted(Conversion::SixteenColors, Path("rgb.bmp"), "rgb.bmp");
  // One output may go to standard output while the other goes to a file. The captured text must
  // equal the hex file exactly, so no message may be mixed into it.
  const ProgramRun convertedHex = Cli({"convert", "--16", "rgb.bmp", "--hex", "-", "--bmp", "x.bmp"});
  EXPECT_EQ(convertedHex.exitCode, 0) << convertedHex.err;
  EXPECT_EQ(convertedHex.out, expected.hex);
  EXPECT_EQ(ReadFileText(Path("x.bmp")), expected.bmp);

  const ProgramRun convertedBmp = Cli({"convert", "--16", "rgb.bmp", "--bmp", "-"});
  EXPECT_EQ(convertedBmp.exitCode, 0) << convertedBmp.err;
  // The BMP is binary data with zero bytes, so the equality also shows that nothing is cut off or
  // translated on the way out.
  EXPECT_EQ(convertedBmp.out, expected.bmp);
}

TEST_F(TarnwickCli, WriteFailuresNameTheFileAndFailTheRun) {
  const ProgramRun noFolder = Cli({"hex", "rgb.bmp", "-o", "nowhere/a.txt"});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_EQ(noFolder.err,
            "tarnwick-cli: nowhere/a.txt: Cannot create file \"nowhere/a.txt\". No such file or directory.\n");

  // /dev/full is a Linux device that opens normally and fails each write for lack of space, so
  // this reaches the write error and not the create error above. It exists already, which is why
  // --force is needed.
  const ProgramRun fullDisk = Cli({"hex", "rgb.bmp", "-o", "/dev/full", "--force"});
  EXPECT_EQ(fullDisk.exitCode, 1);
  EXPECT_EQ(fullDisk.err, "tarnwick-cli: /dev/full: Cannot write file \"/dev/full\". No space left on device.\n");

  // The same device now stands behind standard output. Data held in a buffer meets the error only
  // when it is flushed, so a program that ignored the result of that flush would exit with 0 here.
  // The message names "standard output", as there is no file name to give.
  ProgramOptions toFullDevice = Options();
  toFullDevice.stdoutFile = "/dev/full";
  const ProgramRun fullStdout = Cli({"hex", "rgb.bmp", "-o", "-"}, toFullDevice);
  EXPECT_EQ(fullStdout.exitCode, 1);
  EXPECT_EQ(fullStdout.err,
            "tarnwick-cli: standard output: Cannot write file \"standard output\". No space left on device.\n");

  // The parent of the wanted folder is a regular file, so the folder cannot be made, and the
  // message is the system's own.
  const ProgramRun outDirInAFile = Cli({"hex", "rgb.bmp", "--out-dir", "rgb.bmp/out"});
  EXPECT_EQ(outDirInAFile.exitCode, 1);
  EXPECT_EQ(outDirInAFile.err, "tarnwick-cli: rgb.bmp/out: Not a directory\n");
}

TEST_F(TarnwickCli, EveryOutputReplacesAFileOnlyOnceTheNewOneIsComplete) {
  SaveBmp(NewPicture(pf24bit, 64, 64), Path("big.bmp"));
  const ConvertedFiles converted = Converted(Conversion::Copy, Path("big.bmp"), "big.bmp");
  // The expected C output is taken from an earlier run of the program itself. That case therefore
  // checks how the file is replaced, not whether its content is right.
  ASSERT_EQ(Cli({"hex", "big.bmp", "--format", "c", "-o", "big.h"}).exitCode, 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;  // the output file's name follows
    std::string extension;
    std::string expected;
  };
  const Case cases[] = {
      {"hex", {"hex", "big.bmp", "-o"}, ".txt", OriginalHex(Path("big.bmp"), "big.bmp")},
      {"convert --hex", {"convert", "--copy", "big.bmp", "--hex"}, ".txt", converted.hex},
      {"convert --bmp", {"convert", "--copy", "big.bmp", "--bmp"}, ".bmp", converted.bmp},
      {"hex --format c", {"hex", "big.bmp", "--format", "c", "-o"}, ".h", ReadFileText(Path("big.h"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c refers to an element of the array, so the pointer difference is its index and the folders
    // are out-0 to out-3. Looping over copies would break this. A folder for each case keeps the
    // leftovers of one from affecting the next.
    const fs::path folder = dir_ / ("out-" + std::to_string(&c - cases));
    fs::create_directory(folder);
    ExpectSafeReplace(folder, c.extension, c.expected, [&](const fs::path& target) {
      std::vector<std::string> args = c.args;
      // The target has to come directly after c.args, whose last element is the option that takes
      // it as its value; --force may only follow. The callback reports success as an empty string,
      // and any text on standard error counts as a failure even with exit code 0.
      args.insert(args.end(), {target.string(), "--force"});
      const ProgramRun run = Cli(args);
      return run.exitCode == 0 && run.err.empty() ? std::string()
                                                  : "exit " + std::to_string(run.exitCode) + ": " + run.err;
    });
  }
}

TEST_F(TarnwickCli, BadCommandLinesExitWithTwoAndTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // Most of these name a picture that would load, so the refusal comes from the command line
  // alone. A missing value and an empty one have different messages. -j and --jobs are one option:
  // "-j2" followed by "-j 3" is reported as --jobs given twice.
  const std::vector<Case> cases = {
      {{}, "no command given"},
      {{"show", "rgb.bmp"}, "unknown command \"show\" (info, hex, unhex or convert)"},
      {{"info"}, "no picture file given"},
      {{"info", "--force", "rgb.bmp"}, "option --force does not apply to info"},
      {{"info", "--colour", "rgb.bmp"}, "unknown option \"--colour\""},
      {{"info", "-"}, "pictures are not read from standard input: name the picture file"},
      {{"hex", "rgb.bmp"}, "hex needs -o OUT or --out-dir DIR"},
      {{"hex", "rgb.bmp", "-o"}, "option -o needs a value"},
      {{"hex", "rgb.bmp", "-o", ""}, "option -o needs a non-empty value"},
      {{"hex", "rgb.bmp", "-o", "a.txt", "-o", "b.txt"}, "option -o is given twice"},
      {{"hex", "rgb.bmp", "pal4.bmp", "-o", "a.txt"},
       "-o names the output of one picture; use --out-dir DIR for several pictures"},
      {{"hex", "rgb.bmp", "-o", "a.txt", "--out-dir", "."}, "give either -o OUT or --out-dir DIR, not both"},
      {{"hex", "--mono", "rgb.bmp", "-o", "a.txt"}, "option --mono does not apply to hex"},
      {{"hex", "rgb.bmp", "--out-dir", "-"}, "--out-dir needs a folder; - (standard output) is for -o, --hex and --bmp"},
      {{"hex", "rgb.bmp", "--force=yes", "-o", "a.txt"}, "option --force takes no value"},
      {{"convert", "rgb.bmp", "--hex", "a.txt"}, "convert needs one of --mono, --16, --copy, --darken, --invert"},
      {{"convert", "--mono", "--16", "rgb.bmp", "--hex", "a.txt"}, "give exactly one conversion"},
      {{"convert", "--mono", "rgb.bmp"}, "convert needs --hex OUT, --bmp OUT or --out-dir DIR"},
      {{"convert", "--mono", "rgb.bmp", "--hex", "a.txt", "--out-dir", "."}, "give --hex/--bmp or --out-dir DIR, not both"},
      {{"convert", "--mono", "rgb.bmp", "pal4.bmp", "--bmp", "a.bmp"},
       "--hex and --bmp name the outputs of one picture; use --out-dir DIR for several pictures"},
      {{"convert", "--mono", "rgb.bmp", "--hex", "-", "--bmp", "-"}, "only one output can go to standard output"},
      {{"convert", "--mono", "rgb.bmp", "--hex", "a", "--bmp", "a"}, "--hex and --bmp name the same file"},
      {{"convert", "--mono", "rgb.bmp", "-o", "a.txt"}, "option -o does not apply to convert"},
      {{"info", "--jobs", "2", "rgb.bmp"}, "option --jobs does not apply to info"},
      {{"hex", "rgb.bmp", "--out-dir", "o", "--jobs", "0"}, "--jobs takes a number from 1 to 256, not \"0\""},
      {{"hex", "rgb.bmp", "--out-dir", "o", "-j", "two"}, "--jobs takes a number from 1 to 256, not \"two\""},
      {{"hex", "rgb.bmp", "--out-dir", "o", "-j2", "-j", "3"}, "option --jobs is given twice"},
  };
  // The list is taken once and compared after the last case, so a file left by any of the refused
  // commands makes the test fail.
  const std::vector<std::string> before = FilesInDir();
  for (const Case& c : cases) ExpectRefusedCommandLine(c.args, c.reason);
  EXPECT_EQ(FilesInDir(), before);
}

TEST_F(TarnwickCli, HelpAndVersionGoToStandardOutput) {
  const ProgramRun version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tarnwick-cli 1.0.0\n");

  // "convert --help" lacks a conversion, a picture and an output, each an error by itself, so the
  // request for help has to win over those checks.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"convert", "--help"}}) {
    const ProgramRun help = Cli(args);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage:\n  tarnwick-cli info FILE...\n")) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

TEST_F(TarnwickCli, HelpOpensWithEveryPictureFormatItReads) {
  const ProgramRun help = Cli({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  // The paragraph after the usage lines says what the program does.
  const std::size_t start = help.out.find("\n\n");
  // Without this stop a missing blank line would make start + 2 wrap round to 1, and the test
  // would go on with the wrong text.
  ASSERT_NE(start, std::string::npos);
  // Skips the two line breaks and runs to the next blank line. In "Usage\n\nTurns\n\n" start is 5
  // and the next blank line is at 12, so the length is 12 - 5 - 2 = 5, which is "Turns". If no
  // blank line follows, the length becomes huge and substr stops at the end of the text.
  const std::string opening = help.out.substr(start + 2, help.out.find("\n\n", start + 2) - start - 2);
  EXPECT_TRUE(opening.starts_with("Turns pictures (BMP")) << opening;
  // The search covers that paragraph alone, so a format named further down in the help does not
  // count.
  for (const char* format : {"BMP", "PNG", "JPEG", "GIF"}) EXPECT_NE(opening.find(format), std::string::npos) << format;
}

TEST_F(TarnwickCli, ArgumentsAfterDoubleDashArePictures) {
  // The name begins with two dashes, so without the separate "--" before it the program would take
  // it for an unknown option, as it does with "--colour".
  fs::copy_file(Path("rgb.bmp"), Path("--odd.bmp"));
  const ProgramRun run = Cli({"info", "--", "--odd.bmp"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "--odd.bmp: BMP, 7x5, 24 bits per pixel, no palette\n");
}

}  // namespace
}  // namespace tarnwick
