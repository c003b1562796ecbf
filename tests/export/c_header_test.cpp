// The C header: names, and a real C compiler that includes generated headers and prints their
// arrays, compared with the words of the hex data files.
#include "export/c_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "export/hex_parse.h"
#include "tests/cli/run_program.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick::exporting {
namespace {

using namespace testing;

TEST(CHeader, MakesACIdentifierOfThePicturesFileName) {
  struct Case {
    const char* path;
    const char* name;
  };
  // The directory and the last extension go, and each byte that C does not allow becomes an
  // underscore, so the two bytes of the accented letter give two. A result that starts with a
  // digit or an underscore gets image_ in front. The dot that starts .bmp is not an extension: it
  // becomes _bmp, then image__bmp.
  const Case cases[] = {
      {"logo-1bpp.bmp", "logo_1bpp"},
      {"/home/anne/icons/Arrow Up.bmp", "Arrow_Up"},
      {"a.b.bmp", "a_b"},
      {"noext", "noext"},
      {"9lives.bmp", "image_9lives"},
      {"_private.bmp", "image__private"},
      {"-x.bmp", "image__x"},
      {"caf\xC3\xA9.bmp", "caf__"},
      {".bmp", "image__bmp"},
      // Names whose NAME_WIDTH the C library defines.
      {"size.bmp", "image_size"},
      {"INT8.bmp", "image_INT8"},
      {"uint_least16.bmp", "image_uint_least16"},
      {"int.bmp", "image_int"},
      {"Sig-Atomic.bmp", "image_Sig_Atomic"},
      {"sizes.bmp", "sizes"},
      {"int8x.bmp", "int8x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CIdentifierOf(c.path), c.name);
    // FormatCHeader throws for a name that is no identifier, so the names made here have to pass
    // the same check.
    EXPECT_TRUE(IsCIdentifier(CIdentifierOf(c.path)));
  }
}

TEST(CHeader, TakesOnlyCIdentifiersAsNames) {
  for (const char* good : {"logo", "_x", "Logo_16", "a1"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(IsCIdentifier(good));
  }
  for (const char* bad : {"", "1logo", "logo-1", "lo go", "caf\xC3\xA9", "a.b", "x*/"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsCIdentifier(bad));
    // The picture is one the header can hold, so the name alone causes the throw.
    EXPECT_THROW(FormatCHeader(HexDataOf(NewPicture(pf1bit, 8, 1), "in.bmp"), bad), std::invalid_argument);
  }
  // The other way round: a good name with an 8 bpp picture, which has no hex data layout.
  EXPECT_THROW(FormatCHeader(HexDataOf(NewPicture(pf8bit, 8, 1), "in.bmp"), "x"), std::invalid_argument);
}

// The names a user may choose, and the wider set of the header itself, which takes the "__" and
// the last '_' that a file name made into a name has always been able to give.
TEST(CHeader, RefusesNamesThatWouldMeetTheCompilersOrTheLibrarysOwn) {
  const HexData data = HexDataOf(NewPicture(pf1bit, 8, 1), "in.bmp");
  // Keywords and type names pass because the header uses the name only with something added:
  // double gives double_pixels and DOUBLE_WIDTH, and uint8_t gives UINT8_T_WIDTH, which is not the
  // library's UINT8_WIDTH.
  for (const char* chosen : {"logo", "x", "double", "uint8_t", "INT_LEAST", "sizes"}) {
    SCOPED_TRACE(chosen);
    EXPECT_EQ(CNameProblem(chosen), std::nullopt);
    EXPECT_NO_THROW(FormatCHeader(data, chosen));
  }
  // CNameProblem refuses these while FormatCHeader accepts them; CIdentifierOf can produce such
  // names, as caf__ above shows.
  for (const char* fromFile : {"caf__", "a__b", "x_"}) {
    SCOPED_TRACE(fromFile);
    EXPECT_NE(CNameProblem(fromFile), std::nullopt);
    EXPECT_NO_THROW(FormatCHeader(data, fromFile));
  }
  // Both refuse these. Some start with an underscore; the others would define a library macro once
  // in capitals, as Uint_Fast8 would with UINT_FAST8_WIDTH.
  for (const char* refused : {"_x", "_STDINT", "__x", "SIZE", "int", "Uint_Fast8"}) {
    SCOPED_TRACE(refused);
    EXPECT_NE(CNameProblem(refused), std::nullopt);
    EXPECT_THROW(FormatCHeader(data, refused), std::invalid_argument);
  }
  EXPECT_EQ(CNameProblem("uint8"), "would define UINT8_WIDTH, a macro of <stdint.h>");
}

// Written to a file through blocks of 1 MiB, which the rows cross at many places, the array holds
// the hex data file's row lines, each without its line end and the space before it; the header
// is what FormatCHeader gives.
TEST(CHeader, WritesTheRowLinesOfTheHexDataFileThroughBlocks) {
  std::mt19937 random(5);
  // 997 x 197 pixels at 12 characters a word come to about 2.36 million characters, more than two
  // blocks of 1 MiB.
  const TBitmap wide = Picture24(997, 197, RandomPixels(random, 997 * 197, 256));
  TBitmap odd = NewPicture(pf4bit, 2001, 601);
  for (int y = 0; y < odd.Height(); ++y) {
    // Fills the whole stride, so the free nibble after the 2001st pixel and any padding hold
    // random bits too.
    for (std::size_t x = 0; x < odd.Stride(); ++x) odd.ScanLine(y)[x] = static_cast<std::uint8_t>(random());
  }
  TempDir dir;
  for (const TBitmap* picture : std::initializer_list<const TBitmap*>{&wide, &odd}) {
    SCOPED_TRACE(picture->BitsPerPixel());
    const HexData data = HexDataOf(*picture, "big.bmp");
    WriteThrough(dir / "big.h", [&data](Destination& out) { WriteCHeader(out, data, "big"); });
    const std::string header = ReadFileText(dir / "big.h");
    // Proves that the text really crosses at least two block ends; a smaller picture would pass
    // without testing that.
    EXPECT_GT(header.size(), std::size_t{2} << 20);
    EXPECT_EQ(header, FormatCHeader(data, "big"));

    const std::string hex = FormatHexFile(data);
    std::size_t at = 0;
    // Each turn steps past one CR LF, which leaves the position at the first row line.
    for (std::size_t line = 0; line < HexHeaderLineCount(data); ++line) at = hex.find("\r\n", at) + 2;
    std::string rows;
    for (std::size_t end; (end = hex.find("\r\n", at)) != std::string::npos; at = end + 2) {
      std::string row = hex.substr(at, end - at);
      while (row.ends_with(' ')) row.pop_back();
      // A row keeps its comma but loses the space after it, and gains the indent of the array.
      rows += "  " + row + "\n";
    }
    // 16 is the length of the searched text, so the array starts just after the line feed that
    // follows the brace.
    const std::string array = header.substr(header.find("_ROW_WORDS] = {\n") + 16);
    EXPECT_EQ(array, rows + "};\n\n#endif /* BIG_H */\n");
  }
}

// Three headers, one a layout, included by a C99 program built with warnings as errors; what it
// prints is what the hex data files hold. One source path tries to end and nest the comment.
TEST(CHeader, CompilesAsC99AndHoldsTheWordsOfTheHexDataFile) {
  TempDir dir;

  // 10 wide: the second word holds pixels 8 and 9.
  const TBitmap arrow = PictureWithRows(pf1bit, 10, {{0xA5, 0xFF}, {0x01, 0x40}});
  // The path could end the comment, open a nested one, which -Wall reports, and finish on a
  // trigraph that C99 reads as a backslash. The escaped question mark only keeps the C++ source
  // free of that trigraph.
  const HexData arrowData = HexDataOf(arrow, "C:\\x */ int oops; /* y ?\?/");
  WriteFileText(dir / "arrow.h", FormatCHeader(arrowData, "arrow"));

  // The third pixel is the 1 of 0x1F; the F is the free nibble and must be printed as 0. Entry 1
  // is red FF with blue 80, so its word is FFFF0080.
  const TBitmap dots = PictureWithRows(pf4bit, 3, {{0x01, 0x1F}}, {{0, 0, 0, 0}, {255, 0, 0x80, 0}});
  WriteFileText(dir / "dots.h", FormatCHeader(HexDataOf(dots, "dots.bmp"), "dots_4"));

  // Rows in memory are blue, green, red, so the first three bytes become the word 563412FF.
  const TBitmap pixels = PictureWithRows(pf24bit, 2, {{0x56, 0x34, 0x12, 0xBC, 0x9A, 0x78}});
  WriteFileText(dir / "pixels.h", FormatCHeader(HexDataOf(pixels, "pixels.bmp"), "Pixels"));

  WriteFileText(dir / "main.c", R"(#include <stdio.h>
#include "arrow.h"
#include "arrow.h" /* the include guard keeps a second inclusion harmless */
#include "dots.h"
#include "pixels.h"

#define COUNT(a) (sizeof (a) / sizeof (a)[0])

int main(void) {
  size_t i;
  printf("arrow %d x %d, %d words a row, %u byte words:", ARROW_WIDTH, ARROW_HEIGHT, ARROW_ROW_WORDS,
         (unsigned)sizeof arrow_pixels[0]);
  for (i = 0; i < COUNT(arrow_pixels); ++i) printf(" %02X", (unsigned)arrow_pixels[i]);
  printf("\ndots %d x %d, %d words a row:", DOTS_4_WIDTH, DOTS_4_HEIGHT, DOTS_4_ROW_WORDS);
  for (i = 0; i < COUNT(dots_4_pixels); ++i) printf(" %02X", (unsigned)dots_4_pixels[i]);
  printf(", palette:");
  for (i = 0; i < COUNT(dots_4_palette); ++i) printf(" %08lX", (unsigned long)dots_4_palette[i]);
  printf("\npixels %d x %d, %d words a row, %u byte words:", PIXELS_WIDTH, PIXELS_HEIGHT, PIXELS_ROW_WORDS,
         (unsigned)sizeof Pixels_pixels[0]);
  for (i = 0; i < COUNT(Pixels_pixels); ++i) printf(" %08lX", (unsigned long)Pixels_pixels[i]);
  printf("\n");
  return 0;
}
)");
  const cli_testing::ProgramRun build = cli_testing::RunProgram(
      TARNWICK_C_COMPILER, {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-o", (dir / "main").string(),
                            (dir / "main.c").string()});
  // Without a built program there is nothing to run, so the test stops here and shows the
  // compiler's errors with the header that holds the hostile path.
  ASSERT_EQ(build.exitCode, 0) << build.err << ReadFileText(dir / "arrow.h");
  const cli_testing::ProgramRun run = cli_testing::RunProgram((dir / "main").string(), {});
  EXPECT_EQ(run.exitCode, 0);
  // The second octet of arrow's first row was stored as 0xFF and prints as C0: pixels 8 and 9 keep
  // their bits and the six free bits are cleared.
  EXPECT_EQ(run.out,
            "arrow 10 x 2, 2 words a row, 1 byte words: A5 C0 01 40\n"
            "dots 3 x 1, 2 words a row: 01 10, palette: FF000000 FFFF0080\n"
            "pixels 2 x 1, 2 words a row, 4 byte words: 563412FF BC9A78FF\n");
}

TEST(CHeader, QuotesTheHexDataFilesHeaderAndRowsWordForWord) {
  const TBitmap arrow = PictureWithRows(pf1bit, 10, {{0xA5, 0xFF}, {0x01, 0x40}});
  // The path holds both comment marks. Each must come out with a space between its two characters,
  // as the quoted header line below shows.
  const std::string header = FormatCHeader(HexDataOf(arrow, "/tmp/a*/b/*c.bmp"), "arrow");
  // Compares the complete text, so a change to the writer's wording or spacing has to be made here
  // as well.
  EXPECT_EQ(header,
            "/* The pixels of a picture for C, written by Tarnwick: the words of its hex data file, whose\n"
            " * header reads:\n"
            " *\n"
            " *   Hex file extracted from file: /tmp/a* /b/ *c.bmp\n"
            " *   Image in 1bpp format, no need of color look-up-table.\n"
            " *   8-bit words saved in Hex file, which encodes 8 pixels. In each octet, the leftmost pixel is coded "
            "by the MSB.\n"
            " *   *\n"
            " *   Image width = 10 pixels\n"
            " *   Image height = 2 pixels\n"
            " *   *\n"
            " *   No color look-up-table !\n"
            " *   *\n"
            " *   Pixel data one octet per 8 pixels, from left-top pixel to right-bottom pixel):\n"
            " */\n"
            "#ifndef ARROW_H\n"
            "#define ARROW_H\n"
            "\n"
            "#include <stdint.h>\n"
            "\n"
            "#define ARROW_WIDTH 10  /* pixels */\n"
            "#define ARROW_HEIGHT 2  /* pixels */\n"
            "#define ARROW_ROW_WORDS 2  /* words a row, top row first */\n"
            "\n"
            "static const uint8_t arrow_pixels[ARROW_HEIGHT * ARROW_ROW_WORDS] = {\n"
            "  0xA5, 0xC0,\n"
            "  0x01, 0x40\n"
            "};\n"
            "\n"
            "#endif /* ARROW_H */\n");
}

}  // namespace
}  // namespace tarnwick::exporting
