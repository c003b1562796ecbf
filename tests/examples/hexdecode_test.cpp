// The C decoder example of the hex data file: its pixels for files whose pictures are known, and a
// clear refusal, naming the line, of every kind of bad file.
#include "hexdata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/support/files.h"

namespace {

using tarnwick::cli_testing::RunProgram;
using tarnwick::testing::ReadFileText;

// Both directories come in as macros from the build. The parser tests below touch neither; the
// HexDecode tests take their inputs and expected outputs from them.
const std::filesystem::path kData = TARNWICK_TEST_DATA_DIR;
const std::filesystem::path kExamples = TARNWICK_EXAMPLES_DIR;

// Ends each line with CR LF, the last one too, so a list of 12 lines gives a text of 12 complete
// lines. Cases that need a missing or different line end have to change or build the text
// themselves.
std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::vector<std::string> kOneBitLines = {
    "Hex file extracted from file: ten.bmp",
    "Image in 1bpp format, no need of color look-up-table.",
    "8-bit words saved in Hex file, which encodes 8 pixels. In each octet, the leftmost pixel is coded by the MSB.",
    "*",
    "Image width = 10 pixels",
    "Image height = 2 pixels",
    "*",
    "No color look-up-table !",
    "*",
    "Pixel data one octet per 8 pixels, from left-top pixel to right-bottom pixel):",
    "0xA5, 0xC0, ",
    "0x01, 0x40",
};

const std::vector<std::string> kFourBitLines = {
    "Hex file extracted from file: dots.bmp",
    "Image in 4bpp format, 16-entry color look-up-table.",
    "8-bit words saved in Hex file, which encodes 2 pixels through the use of a color look-up-table. In each "
    "octet, the leftmost pixel is encoded by the 4 four most significant bits.",
    "*",
    "Image width = 3 pixels",
    "Image height = 1 pixels",
    "*",
    "Color look-up-table entries (format ARGB8888):",
    "Entry [0] = 0xFF000000",
    "Entry [1] = 0xFFFF0000",
    "*",
    "Pixel data one octet per 2 pixels, from left-top pixel to right-bottom pixel):",
    "0x01, 0x10",
};

const std::vector<std::string> kTwentyFourBitLines = {
    "Hex file extracted from file: two.bmp",
    "Image in 24bpp format, encoded in RGB888, no color look-up-table.",
    "32-bit words saved in Hex file, in BGRA8888 format: 0xB8G8R8A8, where the transparency is 0xFF by default "
    "(fully opaque).",
    "*",
    "Image width = 2 pixels",
    "Image height = 1 pixels",
    "*",
    "No color look-up-table !",
    "*",
    "Pixel data (one 32-bit word per pixel, from left-top pixel to right-bottom pixel):",
    "0x563412FF, 0x0000FFFF",
};

// `lines` with line `number` (1-based) replaced by `text`.
std::vector<std::string> Replaced(std::vector<std::string> lines, std::size_t number, const std::string& text) {
  // With number 0 the subtraction wraps to a huge index, so at() throws for 0 just as it does for
  // a number past the end.
  lines.at(number - 1) = text;
  return lines;
}

// The first `count` lines.
std::vector<std::string> FirstLines(const std::vector<std::string>& lines, std::size_t count) {
  // The count must not exceed the number of lines, as the end iterator is computed from it without
  // a check.
  return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Runs the parser once on construction and owns what it hands back until the end of the scope, so
// a test may leave early through an ASSERT without leaking the picture.
struct Parsed {
  int result = 0;
  // The image and the error start zeroed, because member initialisers run before the constructor's
  // body calls the parser.
  hexdata_image image{};
  hexdata_error error{};
  // The length is passed beside the pointer, so a text with NUL bytes in it, such as the BMP case,
  // reaches the parser whole.
  explicit Parsed(const std::string& text) { result = hexdata_parse(text.data(), text.size(), &image, &error); }
  // Runs after a refused parse as well, when the refusal test expects the pixel and source
  // pointers to be null.
  ~Parsed() { hexdata_free(&image); }
  // A copy would hold the same pointers, and both destructors would free them.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  // Copies the pixels row after row from the top, width times height of them. A parse that left no
  // pixels gives an empty vector, so a comparison fails cleanly instead of reading through null.
  std::vector<std::uint32_t> Pixels() const {
    const auto count = static_cast<std::size_t>(image.width * image.height);
    // The parentheses matter: they pick the constructor from a pair of pointers, while braces
    // would make a vector holding the two pointers themselves.
    return image.pixels == nullptr ? std::vector<std::uint32_t>{} : std::vector(image.pixels, image.pixels + count);
  }
};

TEST(HexData, ReadsTheOneBitRowsWithTheirLastWordsPartlyUsed) {
  const Parsed parsed(WithLineEnds(kOneBitLines));
  ASSERT_EQ(parsed.result, 0) << parsed.error.message;
  EXPECT_STREQ(parsed.image.source, "ten.bmp");
  EXPECT_EQ(parsed.image.width, 10);
  EXPECT_EQ(parsed.image.height, 2);
  EXPECT_EQ(parsed.image.bpp, 1);
  EXPECT_EQ(parsed.image.has_table, 0);
  // The second row is 0x01, seven zeros and a one, followed by the top two bits of 0x40, which are
  // 0 and 1. The six free bits of each row's last octet give no pixels.
  EXPECT_EQ(parsed.Pixels(), (std::vector<std::uint32_t>{1, 0, 1, 0, 0, 1, 0, 1, 1, 1,  //
                                                         0, 0, 0, 0, 0, 0, 0, 1, 0, 1}));
}

TEST(HexData, ReadsTheFourBitTableAndIndices) {
  const Parsed parsed(WithLineEnds(kFourBitLines));
  ASSERT_EQ(parsed.result, 0) << parsed.error.message;
  EXPECT_EQ(parsed.image.bpp, 4);
  EXPECT_EQ(parsed.image.has_table, 1);
  // An ASSERT, since the next two lines read entries that only count if the table has them.
  ASSERT_EQ(parsed.image.table_size, 2u);
  // Table colours come back as 0xRRGGBB: the FF alpha that leads each entry in the file is gone.
  EXPECT_EQ(parsed.image.table[0], 0x000000u);
  EXPECT_EQ(parsed.image.table[1], 0xFF0000u);
  EXPECT_EQ(parsed.Pixels(), (std::vector<std::uint32_t>{0, 1, 1}));
  std::uint32_t rgb = 0;
  // Pixel 2 has index 1, the high nibble of 0x10, and entry 1 is red.
  ASSERT_EQ(hexdata_colour(&parsed.image, 2, 0, &rgb), 0);
  EXPECT_EQ(rgb, 0xFF0000u);
  // Columns run from 0 to 2 here, so 3 is the first one past the right edge.
  EXPECT_EQ(hexdata_colour(&parsed.image, 3, 0, &rgb), -1) << "outside the picture";
}

TEST(HexData, ReadsTheTwentyFourBitWordsAsBlueGreenRedAlpha) {
  const Parsed parsed(WithLineEnds(kTwentyFourBitLines));
  ASSERT_EQ(parsed.result, 0) << parsed.error.message;
  EXPECT_EQ(parsed.image.bpp, 24);
  // The parsed pixel has its channels in the opposite order to the file's word and no alpha:
  // 0x563412FF becomes 0x123456, and 0x0000FFFF becomes 0xFF0000.
  EXPECT_EQ(parsed.Pixels(), (std::vector<std::uint32_t>{0x123456, 0xFF0000}));
}

TEST(HexData, GivesColoursAsTheRoundTripDoes) {
  // No table in a 4 bpp file: the 16 default colours; a table too short for an index: no colour.
  std::vector<std::string> noTable = Replaced(kFourBitLines, 9, "No color look-up-table in this bitmap file !");
  noTable.erase(noTable.begin() + 9);
  // The octets 0x9C and 0xF0 give the indices 9, 12 and 15, all beyond the two entries of the
  // original table.
  const Parsed defaults(WithLineEnds(Replaced(noTable, 12, "0x9C, 0xF0")));
  ASSERT_EQ(defaults.result, 0) << defaults.error.message;
  EXPECT_EQ(defaults.image.has_table, 0);
  std::vector<std::uint32_t> colours;
  for (long x = 0; x < 3; ++x) {
    std::uint32_t rgb = 0;
    ASSERT_EQ(hexdata_colour(&defaults.image, x, 0, &rgb), 0);
    colours.push_back(rgb);
  }
  // Indices 9, 12 and 15 of the default colours are red, blue and white.
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{0xFF0000, 0x0000FF, 0xFFFFFF}));

  std::vector<std::string> emptyTable = kFourBitLines;
  // Removes both entries but keeps the heading and the star, which makes a table that is present
  // and empty. That is not the same as no table: the default colours must not step in.
  emptyTable.erase(emptyTable.begin() + 8, emptyTable.begin() + 10);
  const Parsed empty(WithLineEnds(emptyTable));
  ASSERT_EQ(empty.result, 0) << empty.error.message;
  EXPECT_EQ(empty.image.has_table, 1);
  EXPECT_EQ(empty.image.table_size, 0u);
  std::uint32_t rgb = 0;
  // Index 0 is already past the end of a table of no entries, so the pixel has no colour.
  EXPECT_EQ(hexdata_colour(&empty.image, 0, 0, &rgb), -1);

  const Parsed mono(WithLineEnds(kOneBitLines));
  // The bits of 0xA5 begin 1, 0. Without a table, bit 1 is white and bit 0 is black.
  ASSERT_EQ(hexdata_colour(&mono.image, 0, 0, &rgb), 0);
  EXPECT_EQ(rgb, 0xFFFFFFu);
  ASSERT_EQ(hexdata_colour(&mono.image, 1, 0, &rgb), 0);
  EXPECT_EQ(rgb, 0x000000u);
}

TEST(HexData, RefusesEveryKindOfBadFileNamingTheLine) {
  std::string lfOnly;
  for (const std::string& line : kOneBitLines) lfOnly += line + "\n";
  const std::string cutInsideLine = WithLineEnds(kOneBitLines).substr(0, WithLineEnds(kOneBitLines).size() - 2);
  std::vector<std::string> extraLine = kOneBitLines;
  extraLine.push_back("0x00");
  std::vector<std::string> noRows = Replaced(kTwentyFourBitLines, 6, "Image height = 0 pixels");

  const struct {
    const char* name;
    // A std::string and not a C string, because the BMP case has NUL bytes that would cut it
    // short.
    std::string text;
    unsigned long line;
    const char* message;  // a part of the message
  } cases[] = {
      {"empty file", "", 1, "the file is empty"},
      {"a BMP file", std::string("BM\x3A\0\0\0", 6), 1, "not a hex data file"},
      {"line feeds alone", lfOnly, 1, "line feed alone"},
      {"control character in the source", WithLineEnds(Replaced(kOneBitLines, 1, "Hex file extracted from file: a\tb")),
       1, "control character 0x09"},
      {"unknown layout", WithLineEnds(Replaced(kOneBitLines, 2, "Image in 8bpp format.")), 2, "unknown layout"},
      {"another text in line 3", WithLineEnds(Replaced(kOneBitLines, 3, "8-bit words saved in Hex file.")), 3,
       "differ from column 30"},
      {"no separator", WithLineEnds(Replaced(kOneBitLines, 4, "**")), 4, "expected \"*\""},
      {"width not a number", WithLineEnds(Replaced(kOneBitLines, 5, "Image width = 1O pixels")), 5,
       "not a plain decimal number"},
      {"width with a leading zero", WithLineEnds(Replaced(kOneBitLines, 5, "Image width = 010 pixels")), 5,
       "not a plain decimal number"},
      {"width too large", WithLineEnds(Replaced(kOneBitLines, 5, "Image width = 2147483648 pixels")), 5,
       "larger than 2147483647"},
      {"height line missing its words", WithLineEnds(Replaced(kOneBitLines, 6, "Image height = 2")), 6,
       "expected \"Image height = N pixels\""},
      {"cut short in the header", WithLineEnds(FirstLines(kOneBitLines, 6)), 7, "the file ends"},
      {"cut short before a row", WithLineEnds(FirstLines(kOneBitLines, 11)), 12, "row 2 of 2"},
      {"cut short inside the last line", cutInsideLine, 12, "without CR LF"},
      {"rows of whole bytes only (written before odd widths were written whole)",
       WithLineEnds(Replaced(Replaced(kOneBitLines, 11, "0xA5, "), 12, "0x01")), 11,
       "row 1 has 1 word; a row of 10 pixels has 2"},
      {"a row word too many", WithLineEnds(Replaced(kOneBitLines, 11, "0xA5, 0xC0, 0x00, ")), 11,
       "row 1 has more than 2 words"},
      {"a row line not ending with a comma", WithLineEnds(Replaced(kOneBitLines, 11, "0xA5, 0xC0")), 11,
       "ends without \", \""},
      {"the last row line ending with a comma", WithLineEnds(Replaced(kOneBitLines, 12, "0x01, 0x40, ")), 12,
       "the file's last word is followed by \", \""},
      {"a bad digit", WithLineEnds(Replaced(kOneBitLines, 11, "0xA5, 0xCG, ")), 11,
       "column 7: the word has 1 hex digit; this layout's words have 2"},
      {"lower-case digits", WithLineEnds(Replaced(kOneBitLines, 11, "0xa5, 0xC0, ")), 11, "lower-case hex digit 'a'"},
      {"no 0x", WithLineEnds(Replaced(kOneBitLines, 11, "A5, 0xC0, ")), 11, "column 1: expected a word"},
      {"free bits set", WithLineEnds(Replaced(kOneBitLines, 11, "0xA5, 0xC1, ")), 11,
       "free bits of the row's last word 0xC1 are not 0"},
      {"free nibble set", WithLineEnds(Replaced(kFourBitLines, 13, "0x01, 0x11")), 13, "free bits"},
      {"text after the last row", WithLineEnds(extraLine), 13, "text after the last row line"},
      {"a row under a picture of no rows", WithLineEnds(noRows), 11, "text after the last row line"},
      {"entries out of order", WithLineEnds(Replaced(kFourBitLines, 9, "Entry [1] = 0xFF000000")), 9,
       "expected entry number 0"},
      {"an entry that is not opaque", WithLineEnds(Replaced(kFourBitLines, 10, "Entry [1] = 0x00FF0000")), 10,
       "alpha is 00"},
      {"the table not closed", WithLineEnds(Replaced(kFourBitLines, 11, "End")), 11,
       "expected \"Entry [2] = 0xFFRRGGBB\" or \"*\""},
      {"a 24 bpp word that is not opaque", WithLineEnds(Replaced(kTwentyFourBitLines, 11, "0x563412FE, 0x0000FFFF")),
       11, "column 1: the word's last byte (alpha) is FE"},
      {"a byte word in a 24 bpp file", WithLineEnds(Replaced(kTwentyFourBitLines, 11, "0x56, 0x0000FFFF")), 11,
       "the word has 2 hex digits; this layout's words have 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed(c.text);
    EXPECT_EQ(parsed.result, -1);
    EXPECT_EQ(parsed.error.line, c.line) << parsed.error.message;
    EXPECT_NE(std::string(parsed.error.message).find(c.message), std::string::npos) << parsed.error.message;
    EXPECT_EQ(parsed.image.pixels, nullptr);
    EXPECT_EQ(parsed.image.source, nullptr);
  }
}

struct KnownPicture {
  std::filesystem::path file;
  bool rgb;             // --rgb: every pixel as its colour
  const char* expected; // in tests/data/examples/expected
};

// Runs the decoder program on one file and compares its standard output byte for byte with a
// stored text. It returns void, as ASSERT needs, so a failed ASSERT ends this picture only and the
// caller's loop goes on.
void ExpectPrints(const KnownPicture& c) {
  SCOPED_TRACE(c.file.filename().string() + (c.rgb ? " --rgb" : ""));
  std::vector<std::string> args;
  if (c.rgb) args.emplace_back("--rgb");
  args.push_back(c.file.string());
  const auto run = RunProgram(TARNWICK_HEXDECODE_PATH, args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string expected = ReadFileText(kData / "examples/expected" / c.expected);
  // An empty expected text would match a decoder that prints nothing, so it fails here by name.
  // The picture of no rows therefore needs some expected output too.
  ASSERT_FALSE(expected.empty()) << "expected output " << c.expected << " is missing";
  EXPECT_EQ(run.out, expected);
}

TEST(HexDecode, PrintsThePixelsOfTheWritersGoldenFiles) {
  const KnownPicture cases[] = {
      {kData / "export/arrow_1bpp.txt", false, "arrow_1bpp.out"},
      {kData / "export/black_red_4bpp.txt", false, "black_red_4bpp.out"},
  };
  for (const auto& c : cases) ExpectPrints(c);
}

// Files listed twice run once plain and once with --rgb, each against its own expected output.
TEST(HexDecode, PrintsThePixelsOfHandWrittenFiles) {
  // Odd widths, a 16-entry table, no table, no rows.
  const KnownPicture cases[] = {
      {kExamples / "mono_10x2.txt", false, "mono_10x2.out"},  // the sample installed beside the decoder
      {kExamples / "mono_10x2.txt", true, "mono_10x2.rgb.out"},
      {kData / "examples/mono_7x3.txt", false, "mono_7x3.out"},
      {kData / "examples/sixteen_3x2.txt", false, "sixteen_3x2.out"},
      {kData / "examples/sixteen_3x2.txt", true, "sixteen_3x2.rgb.out"},
      {kData / "examples/no_table_1x2.txt", false, "no_table_1x2.out"},
      {kData / "examples/no_table_1x2.txt", true, "no_table_1x2.rgb.out"},
      {kData / "examples/rgb_3x2.txt", false, "rgb_3x2.out"},
      {kData / "examples/rgb_5x0.txt", false, "rgb_5x0.out"},
  };
  for (const auto& c : cases) ExpectPrints(c);
}

// The README's example, run where the README is (in the source tree or installed): the file it
// names is there and the program prints what the README shows.
TEST(HexDecode, PrintsWhatItsReadmeShows) {
  const std::string readme = ReadFileText(kExamples / "README.md");
  const std::string command = "./hexdecode ";
  const std::size_t at = readme.find(command);
  ASSERT_NE(at, std::string::npos);
  // Everything after the command up to the end of its line is taken as one argument, so the
  // README's command may hold a file name and nothing else.
  const std::size_t nameEnd = readme.find('\n', at);
  const std::string name = readme.substr(at + command.size(), nameEnd - at - command.size());
  const std::string fence = "```\n";
  // The inner search finds the fence that closes the command's block, the outer one the next
  // fence, which opens the block of output. Only a fence directly followed by a line feed matches,
  // so the output block must not name a language.
  const std::size_t shown = readme.find(fence, readme.find(fence, nameEnd) + fence.size());
  ASSERT_NE(shown, std::string::npos);
  const std::size_t shownEnd = readme.find(fence, shown + fence.size());
  ASSERT_NE(shownEnd, std::string::npos);
  tarnwick::cli_testing::ProgramOptions inExamples;
  // The README gives the file name without a directory, so the program has to run in the directory
  // that holds the file.
  inExamples.workDir = kExamples;
  const auto run = RunProgram(TARNWICK_HEXDECODE_PATH, {name}, inExamples);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The text between the fences keeps its last line feed, so the output must end with one as well.
  EXPECT_EQ(run.out, readme.substr(shown + fence.size(), shownEnd - shown - fence.size()));
}

TEST(HexDecode, NamesTheFileAndTheLineOfABadFile) {
  const auto run = RunProgram(TARNWICK_HEXDECODE_PATH, {(kData / "export/arrow_1bpp.txt").string(), "extra"});
  // Wrong usage exits with 2, while a file that cannot be opened or decoded exits with 1. The
  // first file is a good one, so the extra argument alone causes the refusal.
  EXPECT_EQ(run.exitCode, 2) << "two files";
  const std::string bmp = (kData / "fuzz-seeds/1bpp_9x3.bmp").string();
  const auto notHex = RunProgram(TARNWICK_HEXDECODE_PATH, {bmp});
  EXPECT_EQ(notHex.exitCode, 1);
  EXPECT_EQ(notHex.out, "");
  // The message carries the path just as it was given, then the line number and the reason.
  EXPECT_EQ(notHex.err, "hexdecode: " + bmp +
                            ": line 1: not a hex data file: it does not start with \"Hex file extracted from file: \"\n");
  const auto missing = RunProgram(TARNWICK_HEXDECODE_PATH, {"no-such-file.txt"});
  EXPECT_EQ(missing.exitCode, 1);
  // No line number here, as nothing was read; the reason is the system's own text for a missing
  // file.
  EXPECT_EQ(missing.err, "hexdecode: no-such-file.txt: cannot open the file: No such file or directory\n");
}

}  // namespace
