// tarnwick-cli's output options beside the layouts: what a 1 bit means (--one-is) in every format,
// the raw bytes (--format bin), a split C header (--split), and the command lines they refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/binary_file.h"
#include "export/display_layout.h"
#include "export/hex_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_program.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class TarnwickCliOutputs : public CliTest {
 protected:
  void SetUp() override {
    // 13 wide: the last byte of a row holds 5 pixels and 3 free bits.
    const std::vector<unsigned> bits = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    SaveBmp(PictureOf(pf1bit, 13, 2, {{0, 0, 0, 0}, {255, 255, 255, 0}}, bits), Path("black-white.bmp"));
    SaveBmp(PictureOf(pf1bit, 13, 2, {{255, 255, 255, 0}, {0, 0, 0, 0}}, bits), Path("white-black.bmp"));
    SaveBmp(Picture24(3, 2, {kRed, kBlue, kWhite, kWhite, kRed, kBlue}), Path("rgb.bmp"));
  }

  std::string RowLinesOf(const std::string& file) const {
    const std::string text = ReadFileText(Path(file));
    return text.substr(text.find("left-top pixel to right-bottom pixel):\r\n") + 40);
  }
};

// A 1 bit means what --one-is says in the hex data file, the C header and the BMP file alike: the
// bits of a table that says otherwise are flipped (free bits stay 0), and the BMP shows the same
// picture with its two entries exchanged.
TEST_F(TarnwickCliOutputs, OneIsChoosesWhatABitMeansInEveryFormat) {
  struct Case {
    const char* picture;
    const char* oneIs;
    bool flipped;
  };
  const Case cases[] = {
      {"black-white.bmp", "white", false},
      {"black-white.bmp", "black", true},
      {"white-black.bmp", "white", true},
      {"white-black.bmp", "black", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " --one-is " + c.oneIs);
    ASSERT_EQ(Cli({"hex", c.picture, "-o", "chosen.txt", "--one-is", c.oneIs, "--force"}).exitCode, 0);
    // Rows 1011 0010 1110 1 and 0011 0101 0011 0, or every pixel bit flipped.
    EXPECT_EQ(RowLinesOf("chosen.txt"), c.flipped ? "0x4D, 0x10, \r\n0xCA, 0xC8\r\n" : "0xB2, 0xE8, \r\n0x35, 0x30\r\n");
    ASSERT_EQ(Cli({"hex", c.picture, "-o", "chosen.h", "--format", "c", "--one-is", c.oneIs, "--force"}).exitCode, 0);
    EXPECT_NE(ReadFileText(Path("chosen.h")).find(c.flipped ? "  0x4D, 0x10,\n  0xCA, 0xC8\n" : "  0xB2, 0xE8,\n  0x35, 0x30\n"),
              std::string::npos);

    ASSERT_EQ(Cli({"convert", "--copy", c.picture, "--bmp", "chosen.bmp", "--one-is", c.oneIs, "--force"}).exitCode, 0);
    const TBitmap original = LoadedPicture(Path(c.picture));
    const TBitmap chosen = LoadedPicture(Path("chosen.bmp"));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(ShownColour(chosen, x, y), ShownColour(original, x, y)) << x << "," << y;
        EXPECT_EQ(PixelAt(chosen, x, y), c.flipped ? 1 - PixelAt(original, x, y) : PixelAt(original, x, y));
      }
    }
  }
}

TEST_F(TarnwickCliOutputs, InfoNamesTheColoursOfBothIndicesOfA1BitPicture) {
  const ProgramRun run = Cli({"info", "black-white.bmp", "white-black.bmp", "rgb.bmp"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "black-white.bmp: BMP, 13x2, 1 bit per pixel, 2 palette entries, index 0 = #000000 (black), index 1 = #FFFFFF "
            "(white)\n"
            "white-black.bmp: BMP, 13x2, 1 bit per pixel, 2 palette entries, index 0 = #FFFFFF (white), index 1 = #000000 "
            "(black)\n"
            "rgb.bmp: BMP, 3x2, 24 bits per pixel, no palette\n");
}

// The raw bytes are exactly the data: the 24 bpp words little-endian (FF RR GG BB), RGB565 low byte
// first; the folder form names them NAME.bin.
TEST_F(TarnwickCliOutputs, BinaryHoldsTheBytesOfTheLayoutAndNothingElse) {
  ASSERT_EQ(Cli({"hex", "rgb.bmp", "-o", "rgb.bin", "--format", "bin"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Path("rgb.bin")),
            (Bytes{0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}));
  ASSERT_EQ(Cli({"hex", "rgb.bmp", "--out-dir", "out", "--format", "bin", "--layout", "rgb565"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Path("out/rgb.bin")),
            (Bytes{0x00, 0xF8, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00}));
  ASSERT_EQ(Cli({"hex", "rgb.bmp", "-o", "swapped.bin", "--format=bin", "--layout=rgb565-swapped"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Path("swapped.bin")),
            (Bytes{0xF8, 0x00, 0x00, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0x00, 0x00, 0x1F}));
}

// --split: logo.h declares, logo.c defines; a program of two files that both include the header
// links, and the arrays hold what the single header holds.
TEST_F(TarnwickCliOutputs, SplitWritesADeclaringHeaderAndOneDefinitionBesideIt) {
  ASSERT_EQ(Cli({"convert", "--16", "rgb.bmp", "--hex", "logo.h", "--format", "c", "--split", "--name", "logo"}).exitCode,
            0);
  ASSERT_EQ(Cli({"convert", "--16", "rgb.bmp", "--hex", "whole.h", "--format", "c", "--name", "whole"}).exitCode, 0);
  const std::string header = ReadFileText(Path("logo.h"));
  EXPECT_NE(header.find("extern const uint8_t logo_pixels[LOGO_HEIGHT * LOGO_ROW_WORDS];"), std::string::npos);
  EXPECT_NE(header.find("extern const uint32_t logo_palette[16];"), std::string::npos);
  EXPECT_EQ(header.find("= {"), std::string::npos);
  EXPECT_NE(ReadFileText(Path("logo.c")).find("#include \"logo.h\""), std::string::npos);

  WriteFileText(Path("other.c"), "#include \"logo.h\"\nint Other(void) { return logo_pixels[0]; }\n");
  WriteFileText(Path("main.c"), R"(#include <stdio.h>
#include "logo.h"
#include "whole.h"
int Other(void);
int main(void) {
  unsigned i;
  for (i = 0; i < LOGO_HEIGHT * LOGO_ROW_WORDS; ++i) if (logo_pixels[i] != whole_pixels[i]) return 1;
  for (i = 0; i < 16; ++i) if (logo_palette[i] != whole_palette[i]) return 2;
  return Other() == whole_pixels[0] ? 0 : 3;
}
)");
  ProgramOptions inFolder = Options();
  const cli_testing::ProgramRun built = cli_testing::RunProgram(
      "/bin/sh", {"-c", "cc -std=c99 -Wall -Wextra -Werror -o prog main.c other.c logo.c && ./prog"}, inFolder);
  EXPECT_EQ(built.exitCode, 0) << built.err;

  // The .c file is an output like any other: kept without --force.
  const ProgramRun again = Cli({"hex", "rgb.bmp", "-o", "logo.h", "--format", "c", "--split", "--force"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  fs::remove(Path("logo.h"));
  const ProgramRun kept = Cli({"hex", "rgb.bmp", "-o", "logo.h", "--format", "c", "--split"});
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(kept.err, "tarnwick-cli: logo.c: The file already exists; --force replaces it.\n");
  EXPECT_FALSE(fs::exists(Path("logo.h")));
}

TEST_F(TarnwickCliOutputs, RefusesOptionsThatDoNotFitTheOutputOrThePicture) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case commandLines[] = {
      {{"hex", "rgb.bmp", "-o", "x.txt", "--layout", "pages"},
       "the hex data file holds the rows layout only; --format c or --format bin holds the layout pages"},
      {{"hex", "rgb.bmp", "-o", "x.h", "--format", "c", "--layout", "columns"},
       "unknown layout \"columns\" (rows, rows-lsb, pages, rgb565, rgb565-swapped, grey4, grey8)"},
      {{"hex", "rgb.bmp", "-o", "x.txt", "--one-is", "grey"}, "--one-is takes white or black, not \"grey\""},
      {{"hex", "rgb.bmp", "-o", "x.bin", "--format", "bin", "--palette", "rgb565"}, "--palette applies to --format c"},
      {{"hex", "rgb.bmp", "-o", "x.h", "--format", "c", "--palette", "rgb888"}, "--palette takes rgb565, not \"rgb888\""},
      {{"hex", "rgb.bmp", "-o", "x.txt", "--progmem"}, "--progmem applies to --format c"},
      {{"hex", "rgb.bmp", "-o", "x.txt", "--split"}, "--split applies to --format c"},
      {{"hex", "rgb.bmp", "-o", "-", "--format", "c", "--split"},
       "--split writes two files, not standard output: name the header file (e.g. -o logo.h)"},
      {{"convert", "--mono", "rgb.bmp", "--bmp", "x.bmp", "--layout", "pages"},
       "--layout applies to the hex output: give --hex OUT --format c or bin"},
  };
  for (const Case& c : commandLines) ExpectRefusedCommandLine(c.args, c.reason);

  // Known once the picture is: exit 2 too, with the picture named, and nothing written.
  const std::vector<std::string> before = FilesInDir();
  struct PictureCase {
    std::vector<std::string> args;
    std::string err;
  };
  const PictureCase pictures[] = {
      {{"hex", "rgb.bmp", "-o", "x.h", "--format", "c", "--layout", "pages"},
       "tarnwick-cli: rgb.bmp: pages needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)\n"},
      {{"convert", "--16", "rgb.bmp", "--hex", "x.bin", "--format", "bin", "--layout", "rows-lsb"},
       "tarnwick-cli: rgb.bmp: rows-lsb needs a 1 bpp picture; this one is 4 bpp (convert it with --mono)\n"},
      {{"hex", "rgb.bmp", "-o", "x.txt", "--one-is", "white"},
       "tarnwick-cli: rgb.bmp: --one-is applies to 1 bpp pictures; this one is 24 bpp\n"},
  };
  for (const PictureCase& c : pictures) {
    SCOPED_TRACE(CommandLine(c.args));
    const ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(FilesInDir(), before);

  // A header named .c would be its own source file: refused, and nothing written.
  const ProgramRun sameName = Cli({"hex", "rgb.bmp", "-o", "x.c", "--format", "c", "--split"});
  EXPECT_EQ(sameName.exitCode, 1);
  EXPECT_EQ(sameName.err, "tarnwick-cli: rgb.bmp: --split writes the header and a .c file beside it: name the header "
                          "file (e.g. -o logo.h)\n");
  EXPECT_EQ(FilesInDir(), before);
}

}  // namespace
}  // namespace tarnwick
