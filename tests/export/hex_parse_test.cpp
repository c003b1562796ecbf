// Reading hex data files back: the round trip over every layout and odd sizes, the variations a
// reader accepts, and one error per kind of bad file with its line number.
#include "export/hex_parse.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "files/hex_input.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick::exporting {
namespace {

using namespace testing;

// Any format other than the two tested counts as 24 bits, so it is right only for the three
// formats used here.
int BitsOf(TPixelFormat format) { return format == pf1bit ? 1 : format == pf4bit ? 4 : 24; }

// A picture whose neighbouring pixels differ: index or colour from x and y.
TBitmap Patterned(TPixelFormat format, int width, int height) {
  return PictureOf(format, width, height, {}, [format](int x, int y) -> std::uint32_t {
    const auto v = static_cast<unsigned>(x * 7 + y * 3 + 1);
    switch (format) {
      // Sets one pixel in three along a row, and each row shifts the pattern: x = 2 is the first
      // one set in row 0, x = 0 in row 1 and x = 1 in row 2.
      case pf1bit: return (v * 5 + static_cast<unsigned>(y)) % 3 == 0 ? 1 : 0;
      // The top row runs 1, 8, 15, 6, so beside a 3-entry table many pixels hold an index without
      // an entry, and these must survive the round trip too.
      case pf4bit: return v % 16;
      // 255 - v * 13 wraps round below zero from v = 20 on, but unsigned arithmetic wraps at a
      // multiple of 256, so the remainder is still right. Pixel (0, 0) has v = 1 and gets 242, 96
      // and 37, which is 0xF26025.
      default: return (255 - v * 13) % 256 << 16 | (v * 91 + 5) % 256 << 8 | (v * 37) % 256;
    }
  });
}

// For up to 16 entries no value leaves the range of a byte, and no two entries are alike: entry 1
// is {19, 241, 1} and entry 15 is {243, 115, 225}. An entry in the wrong place therefore shows.
TPaletteEntries Table(int entries) {
  TPaletteEntries table;
  for (int i = 0; i < entries; ++i) {
    table.push_back({static_cast<std::uint8_t>(i * 16 + 3), static_cast<std::uint8_t>(250 - i * 9),
                     static_cast<std::uint8_t>(i * i), 0});
  }
  return table;
}

std::string WithLineFeeds(std::string text) {
  // Erasing the CR moves the LF to `at`, so the search can go on from the same position.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// The first `count` lines of a CR LF text, each with its line end.
std::string FirstLines(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  // The text must have that many line ends: without one, find() returns npos, and adding 2 wraps
  // round to 1 and starts over near the front. A count of 0 gives an empty string.
  for (std::size_t i = 0; i < count; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

// The text with line `number` (from 1) replaced; an empty `lines` removes it.
std::string ReplaceLine(const std::string& text, std::size_t number, const std::string& lines) {
  const std::size_t from = FirstLines(text, number - 1).size();
  // The cut takes the old line end along, so `lines` must bring its own or the next line is joined
  // on. It may hold several lines, which moves the numbers of those after it.
  const std::size_t to = text.find("\r\n", from) + 2;
  return text.substr(0, from) + lines + text.substr(to);
}

// Without its line end, unlike what FirstLines returns.
std::string LineOf(const std::string& text, std::size_t number) {
  const std::size_t from = FirstLines(text, number - 1).size();
  return text.substr(from, text.find("\r\n", from) - from);
}

// what() of the EHexFileError the text gets, checked against its line(); or what went otherwise.
std::string ParseError(const std::string& text, std::uint64_t maxPixelBytes = kMaxPixelBytes) {
  try {
    ParseHexFile(text, maxPixelBytes);
  } catch (const EHexFileError& e) {
    const std::string what = e.what();
    // The number in the message and the one from line() are given separately to callers, so they
    // must agree for every bad text tried.
    EXPECT_TRUE(what.starts_with("line " + std::to_string(e.line()) + ": ")) << what;
    return what;
  } catch (const std::exception& e) {
    // Any other exception becomes text as well, so a case fails with a readable difference and the
    // remaining cases still run.
    return std::string("another error: ") + e.what();
  }
  // Tests of texts that must be accepted expect this string as their result.
  return "no error";
}

// hex, then the picture it describes, then hex again: the same file, for every layout and kind
// of table at widths around a word's edge and odd heights. The picture goes through the BMP
// writer and reader too, as `tarnwick-cli unhex` and a later `hex` take it.
TEST(HexParse, ReadsBackEveryPictureTheWriterWritesAtOddSizes) {
  struct Kind {
    const char* name;
    TPixelFormat format;
    // No value means that the file says it has no table, which is different from a table that
    // happens to equal the system's 16 colours.
    std::optional<TPaletteEntries> table;  // 4 bpp: the file's table
  };
  const Kind kinds[] = {
      {"1 bpp", pf1bit, std::nullopt},
      {"4 bpp, 16 entries", pf4bit, Table(16)},
      {"4 bpp, 3 entries", pf4bit, Table(3)},
      {"4 bpp, no table", pf4bit, std::nullopt},
      {"24 bpp", pf24bit, std::nullopt},
  };
  for (const Kind& kind : kinds) {
    // At 1 bpp a word holds 8 pixels: 7 leave one bit free, 8 fill the word, and 9 begin a second
    // one with a single pixel.
    for (const int width : {1, 7, 8, 9, 13, 16}) {
      for (const int height : {1, 3, 5}) {
        SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(width) + " x " + std::to_string(height));
        const TBitmap picture = Patterned(kind.format, width, height);
        const std::string text = FormatHexFile(HexData{"C:\\pictures\\p.bmp", picture, kind.table});

        const HexData parsed = ParseHexFile(text);
        EXPECT_EQ(FormatHexFile(parsed), text);
        EXPECT_EQ(parsed.source, "C:\\pictures\\p.bmp");
        // The missing table has to stay missing here, although the picture itself gets a palette;
        // otherwise writing it again would add entries.
        EXPECT_EQ(parsed.colourTable, kind.table);
        EXPECT_EQ(parsed.picture.PixelFormat(), kind.format);
        EXPECT_EQ(parsed.picture.BitsPerPixel(), BitsOf(kind.format));
        EXPECT_EQ(AllRows(parsed.picture), AllRows(picture));
        // The palette the picture must end up with: the two default colours at 1 bpp, none at 24
        // bpp, and at 4 bpp the file's table or, without one, the system's 16 colours.
        const TPaletteEntries palette = kind.format == pf1bit   ? DefaultPalette2()
                                        : kind.format == pf24bit ? TPaletteEntries{}
                                                                 : kind.table.value_or(SystemPalette16());
        EXPECT_EQ(PaletteOf(parsed.picture), palette);

        // Line feeds alone are read, but the writer puts the CR LF back, so the result equals the
        // first text and not the changed one.
        EXPECT_EQ(FormatHexFile(ParseHexFile(WithLineFeeds(text))), text);

        const TBitmap saved = DecodeBmp(EncodeBmp(parsed.picture));
        // At 4 bpp the picture read back from a BMP has a table in any case. A file that said it
        // had none therefore comes out of the detour with the 16 system colours written as
        // entries, and the expected text is built with them.
        const std::optional<TPaletteEntries> savedTable =
            kind.format == pf4bit ? std::optional(palette) : std::nullopt;
        EXPECT_EQ(FormatHexFile(HexDataOf(saved, "C:\\pictures\\p.bmp")),
                  FormatHexFile(HexData{"C:\\pictures\\p.bmp", picture, savedTable}));
      }
    }
  }
}

TEST(HexParse, ReadsTheGoldenFilesFromDisk) {
  for (const char* name : {"arrow_1bpp.txt", "black_red_4bpp.txt"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = std::filesystem::path(TARNWICK_TEST_DATA_DIR) / "export" / name;
    // Compares the rewritten text with the file's own bytes, so line ends and spacing count as
    // well.
    EXPECT_EQ(FormatHexFile(ReadHexFile(path)), ReadFileText(path));
  }
  const HexData dots = ReadHexFile(std::filesystem::path(TARNWICK_TEST_DATA_DIR) / "export" / "black_red_4bpp.txt");
  // The last two escapes are the UTF-8 bytes of one accented letter; the source line has to keep
  // its bytes as they are.
  EXPECT_EQ(dots.source, "/home/anne/Bilder/caf\xC3\xA9.bmp");
  EXPECT_EQ(PaletteOf(dots.picture), (TPaletteEntries{{0, 0, 0, 0}, {255, 0, 0, 0}}));
  // 0x01, 0x10 hold the indexes 0, 1, 1, 0, the high half of a byte first. The two zeros after
  // them fill the row up to 4 bytes.
  EXPECT_EQ(AllRows(dots.picture), (std::vector<std::vector<std::uint8_t>>{{0x01, 0x10, 0, 0}}));
}

TEST(HexParse, ReportsFilesThatCannotBeRead) {
  TempDir dir;
  EXPECT_EQ(ErrorText([&] { ReadHexFile(dir / "missing.txt"); }),
            "Cannot open file \"" + (dir / "missing.txt").string() + "\". No such file or directory");
  EXPECT_EQ(ErrorText([&] { ReadHexFile(dir.path()); }),
            "Cannot open file \"" + dir.path().string() + "\". Is a directory");
}

// What a person or another tool may change without changing what the file says.
TEST(HexParse, AcceptsLineEndsSpacingAndCaseThatDoNotChangeTheWords) {
  // The second bytes, 0xC0 and 0x48, have their low 3 bits clear, as 13 pixels use only 5 bits of
  // them and a reader refuses bits past the width.
  const TBitmap arrow = PictureWithRows(pf1bit, 13, {{0xA5, 0xC0}, {0x01, 0x48}});
  const std::string oneBit = FormatHexFile(HexDataOf(arrow, "a.bmp"));
  // The second entry is red 255, green 0, blue 0xAB, written as 0xFFFF00AB: a leading FF, then the
  // three colours.
  const TBitmap dots = PictureWithRows(pf4bit, 3, {{0x01, 0x10}}, {{0, 0, 0, 0}, {255, 0, 0xAB, 0}});
  const std::string fourBit = FormatHexFile(HexDataOf(dots, "d.bmp"));
  // A 24 bpp word keeps the order of the stored bytes and adds FF at the end: 0x56, 0x34, 0x12
  // become 0x563412FF. In a table entry the FF stands in front.
  const TBitmap pixels = PictureWithRows(pf24bit, 2, {{0x56, 0x34, 0x12, 0xBC, 0x9A, 0x78}});
  const std::string twentyFour = FormatHexFile(HexDataOf(pixels, "p.bmp"));
  // The cases replace lines by number. If the layout moved, they would change the wrong ones, so
  // these checks stop the test first.
  ASSERT_EQ(LineOf(oneBit, 11), "0xA5, 0xC0, ");
  ASSERT_EQ(LineOf(fourBit, 10), "Entry [1] = 0xFFFF00AB");
  ASSERT_EQ(LineOf(twentyFour, 11), "0x563412FF, 0xBC9A78FF");

  struct Case {
    const char* name;
    std::string variant;
    std::string canonical;
  };
  const Case cases[] = {
      {"line feeds only", WithLineFeeds(oneBit), oneBit},
      {"no line end after the last row", oneBit.substr(0, oneBit.size() - 2), oneBit},
      {"empty lines after the last row", oneBit + "\r\n\n\r\n", oneBit},
      {"lower-case digits and 0X", ReplaceLine(oneBit, 11, "0xa5, 0Xc0,\r\n"), oneBit},
      {"other spacing", ReplaceLine(oneBit, 12, "\t0x01 ,0x48 ,  \r\n"), oneBit},
      {"a comma after the file's last word", ReplaceLine(oneBit, 12, "0x01, 0x48, \r\n"), oneBit},
      {"lower-case table entry", ReplaceLine(fourBit, 10, "Entry [1] = 0xffff00ab\r\n"), fourBit},
      {"table alpha other than FF", ReplaceLine(fourBit, 10, "Entry [1] = 0x00FF00AB\r\n"), fourBit},
      {"pixel alpha other than FF", ReplaceLine(twentyFour, 11, "0x56341200, 0xbc9a7880\r\n"), twentyFour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writing the parsed data again shows that the change left no trace: an alpha of 00 or 80 was
    // dropped on reading and comes out as FF.
    EXPECT_EQ(FormatHexFile(ParseHexFile(c.variant)), c.canonical);
  }
}

TEST(HexParse, NamesTheLineAndWhatIsWrongForEachKindOfBadFile) {
  // 13 x 3 at 1 bpp: lines 11 to 13 hold 2 words each; the last word has 3 free bits.
  const std::string oneBit = FormatHexFile(HexDataOf(NewPicture(pf1bit, 13, 3), "in.bmp"));
  // 0xF8 is pixels 9 to 13 as five set bits. The 0xFC of a case below sets the next bit, the first
  // one past the width.
  ASSERT_EQ(LineOf(oneBit, 13), "0xFF, 0xF8");
  // 3 x 1 at 4 bpp with 2 entries: the table on lines 9 and 10, the row on line 13.
  TBitmap dots = NewPicture(pf4bit, 3, 1);
  dots.SetPaletteEntries({{0, 0, 0, 0}, {255, 0, 0, 0}});
  const std::string fourBit = FormatHexFile(HexDataOf(dots, "in.bmp"));
  ASSERT_EQ(LineOf(fourBit, 11), "*");
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "Entry [" + std::to_string(i) + "] = 0xFF000000\r\n";
  const std::string twentyFour = FormatHexFile(HexDataOf(NewPicture(pf24bit, 9, 3), "in.bmp"));
  const std::string formats =
      "\"Image in 1bpp format, ...\", \"Image in 4bpp format, ...\" or \"Image in 24bpp format, ...\"";

  struct Case {
    const char* name;
    std::string text;
    std::string error;
    // Only the last case sets its own limit: 9 x 3 pixels of 3 bytes are at least 81 bytes, more
    // than its 64.
    std::uint64_t maxPixelBytes = kMaxPixelBytes;
  };
  const Case cases[] = {
      {"empty", "", "line 1: the file is empty, not a hex data file"},
      {"a BMP file", std::string("BM\x46\0\0\0", 6) + oneBit,
       "line 1: not a hex data file: it does not begin with \"Hex file extracted from file: \""},
      {"unknown format", ReplaceLine(oneBit, 2, "Image in 8bpp format, 256-entry color look-up-table.\r\n"),
       "line 2: expected the picture's format: " + formats},
      {"words line changed", ReplaceLine(oneBit, 3, "8-bit words.\r\n"),
       "line 3: expected \"" + LineOf(oneBit, 3) + "\""},
      {"separator missing", ReplaceLine(oneBit, 4, ""), "line 4: expected \"*\""},
      {"width not a number", ReplaceLine(oneBit, 5, "Image width = 13px pixels\r\n"),
       "line 5: expected \"Image width = <pixels> pixels\""},
      {"width 0", ReplaceLine(oneBit, 5, "Image width = 0 pixels\r\n"),
       "line 5: the width must be from 1 to 2147483647 pixels"},
      {"height past an int", ReplaceLine(oneBit, 6, "Image height = 99999999999999999999 pixels\r\n"),
       "line 6: the height must be from 1 to 2147483647 pixels"},
      {"cut short in the header", FirstLines(oneBit, 6), "line 7: the file ends too early: expected \"*\""},
      {"table entry with a bad digit", ReplaceLine(fourBit, 10, "Entry [1] = 0xFFGG0000\r\n"),
       "line 10: expected \"Entry [1] = 0xFFRRGGBB\" or \"*\""},
      {"table entries out of order", ReplaceLine(fourBit, 10, "Entry [2] = 0xFFFF0000\r\n"),
       "line 10: expected \"Entry [1] = 0xFFRRGGBB\" or \"*\""},
      {"table without entries", ReplaceLine(fourBit, 9, ""),
       "line 9: expected \"Entry [0] = 0xFFRRGGBB\" or \"No color look-up-table in this bitmap file !\""},
      {"table of 17 entries", ReplaceLine(ReplaceLine(fourBit, 10, ""), 9, seventeen),
       "line 25: a 4bpp colour table holds at most 16 entries: expected \"*\""},
      {"pixel data line missing", ReplaceLine(oneBit, 10, ""),
       "line 10: expected \"Pixel data one octet per 8 pixels, from left-top pixel to right-bottom pixel):\""},
      {"rows cut short", FirstLines(oneBit, 12), "line 13: the file ends too early: expected 3 rows, found 2"},
      {"row cut short", ReplaceLine(oneBit, 13, "0xFF"), "line 13: expected 2 words, found 1"},
      {"word cut short", ReplaceLine(oneBit, 13, "0xFF, 0xF"), "line 13: bad word \"0xF\" (expected 0x and 2 hex digits)"},
      {"bad digit", ReplaceLine(oneBit, 12, "0xG1, 0x00, \r\n"),
       "line 12: bad word \"0xG1\" (expected 0x and 2 hex digits)"},
      {"word without 0x", ReplaceLine(oneBit, 12, "FF, 0x00, \r\n"),
       "line 12: bad word \"FF\" (expected 0x and 2 hex digits)"},
      {"missing comma", ReplaceLine(oneBit, 11, "0xFF 0xF8, \r\n"),
       "line 11: bad word \"0xFF 0xF8\" (expected 0x and 2 hex digits)"},
      {"empty word", ReplaceLine(oneBit, 11, "0xFF,, 0xF8, \r\n"),
       "line 11: bad word \"\" (expected 0x and 2 hex digits)"},
      {"too many words", ReplaceLine(oneBit, 12, "0xFF, 0xF8, 0x00, \r\n"), "line 12: expected 2 words, found 3"},
      {"an empty row", ReplaceLine(oneBit, 12, "\r\n"), "line 12: expected 2 words, found 0"},
      {"bits past the width", ReplaceLine(oneBit, 11, "0xFF, 0xFC, \r\n"),
       "line 11: the last word 0xFC sets bits past the width of 13 pixels (they must be 0)"},
      {"more rows than the height", oneBit + "0x00, 0x00\r\n", "line 14: more rows than the height of 3 pixels"},
      {"24 bpp word of 6 digits", ReplaceLine(twentyFour, 11, "0xFFFFFF\r\n"),
       "line 11: bad word \"0xFFFFFF\" (expected 0x and 8 hex digits)"},
      {"binary junk", ReplaceLine(oneBit, 12, std::string("\x01\x02\x7F", 3) + std::string(40, 'x') + "\r\n"),
       "line 12: bad word \"???xxxxxxxxxxxxxxxxxxxxx...\" (expected 0x and 2 hex digits)"},
      {"a width that the rows do not have", ReplaceLine(oneBit, 5, "Image width = 2147483647 pixels\r\n"),
       "line 11: expected 268435456 words, found 2"},
      {"a height that the rows do not have", ReplaceLine(oneBit, 6, "Image height = 1000000 pixels\r\n"),
       "line 14: the file ends too early: expected 1000000 rows, found 3"},
      {"pixels past the memory limit", twentyFour,
       "line 6: the picture (9 x 3 pixels) is too large: its pixels would take more than 64 bytes of memory", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole message is compared, so a change of wording in the reader has to be made here too.
    EXPECT_EQ(ParseError(c.text, c.maxPixelBytes), c.error);
  }
}

// The header ends within the first 64 KiB; the text is at most the header, twice the writer's rows
// and 64 KiB: the most a reader holds for a picture of that size.
TEST(HexParse, RefusesTextLongerThanItsPictureCanTake) {
  constexpr std::size_t kRoom = 64 << 10;
  const std::string oneBit = FormatHexFile(HexDataOf(NewPicture(pf1bit, 13, 3), "in.bmp"));
  const std::string header = FirstLines(oneBit, 10);
  // A row of the writer is at most 2 words of 6 characters and a CR LF, 14 bytes. Three rows
  // doubled are 84, so the limit is the header plus 84 plus 65536 bytes.
  const std::size_t most = header.size() + 2 * 3 * (2 * std::string_view("0xFF, ").size() + 2) + kRoom;
  // Filled up with empty lines, which are allowed after the last row, so that only the length can
  // be the reason for a refusal.
  const std::string longest = oneBit + std::string(most - oneBit.size(), '\n');
  // A source line that makes the header end on the 64 KiB mark.
  const std::string widest = ReplaceLine(oneBit, 1, "Hex file extracted from file: " +
                                                        std::string(kRoom - header.size() + 6, 'a') + "\r\n");
  // The new name replaces the 6 characters of "in.bmp", hence the + 6 above. The header must end
  // exactly on the mark, or the case one byte longer would not test the edge.
  ASSERT_EQ(FirstLines(widest, 10).size(), kRoom);
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"as long as it may be, with empty lines after the rows", longest, "no error"},
      {"one byte longer", longest + "\n",
       "line 6: the file holds " + std::to_string(most + 1) + " bytes, more than a hex data file of 13 x 3 pixels may "
       "(at most " + std::to_string(most) + " bytes)"},
      {"rows spaced out to twice the writer's length", ReplaceLine(oneBit, 11, "0xFF,      0xF8,      \r\n"),
       "no error"},
      {"a header that ends on the 64 KiB mark", widest, "no error"},
      {"a header one byte longer", ReplaceLine(widest, 1, "Hex file extracted from file: a" + LineOf(widest, 1).substr(30) + "\r\n"),
       "line 10: the line goes on past the first 64 KiB of the file, where a hex data file's header has ended"},
      {"a source line of 1 MiB", ReplaceLine(oneBit, 1, "Hex file extracted from file: " + std::string(1 << 20, 'a') + "\r\n"),
       "line 1: the line goes on past the first 64 KiB of the file, where a hex data file's header has ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseError(c.text, kMaxPixelBytes), c.error);
  }
}

// A file is read by its header first: one longer than its picture's text can be, or whose picture
// is past the memory limit, is refused having read only the header's room. (The files are sparse:
// they take no disk space.)
TEST(HexParse, ReadsNoMoreOfAFileThanItsPictureCanNeed) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  // Far more than the 64 KiB of the header's room and far less than the 3 GiB of the file, so
  // other small reads do not upset the check.
  constexpr std::uint64_t kAllowedRead = std::uint64_t{1} << 20;
  const std::string oneBit = FormatHexFile(HexDataOf(NewPicture(pf1bit, 13, 3), "in.bmp"));
  const std::string twentyFour = FormatHexFile(HexDataOf(NewPicture(pf24bit, 9, 3), "in.bmp"));
  // 100000 x 100000 pixels of 3 bytes are 30000000000 bytes, well past 1 GiB. Only the two size
  // lines change, so the refusal has to come from them and not from the rows.
  const std::string huge = ReplaceLine(ReplaceLine(twentyFour, 5, "Image width = 100000 pixels\r\n"), 6,
                                       "Image height = 100000 pixels\r\n");
  struct Case {
    const char* name;
    std::string head;  // then zeros up to 3 GiB
    std::string error;
  };
  const Case cases[] = {
      {"zeros only", "", "line 1: not a hex data file: it does not begin with \"Hex file extracted from file: \""},
      {"a whole file, then zeros", oneBit,
       "line 6: the file holds " + std::to_string(3 * kGiB) + " bytes, more than a hex data file of 13 x 3 pixels may "
       "(at most " + std::to_string(FirstLines(oneBit, 10).size() + 2 * 3 * 14 + (64 << 10)) + " bytes)"},
      {"a picture past the memory limit", huge,
       "line 6: the picture (100000 x 100000 pixels) is too large: its pixels would take more than 1 GiB of memory"},
  };
  TempDir dir;
  const auto path = dir / "huge.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(path, c.head);
    // Extends the short file with zeros that occupy no blocks. 3 GiB is more than 2^31 bytes, so
    // off_t must have 64 bits.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(3 * kGiB)), 0) << "cannot make a sparse file here";
    // The counter runs on from case to case, so only the difference from here to the check belongs
    // to this read.
    const std::uint64_t before = BytesReadSoFar();
    EXPECT_EQ(ErrorText([&] { ReadHexFile(path); }), c.error);
    EXPECT_LT(BytesReadSoFar() - before, kAllowedRead);
  }
}

TEST(HexParse, CountsTheHeaderLinesOfEachLayout) {
  TBitmap dots = NewPicture(pf4bit, 3, 1);
  EXPECT_EQ(HexHeaderLineCount(HexData{"", NewPicture(pf1bit, 9, 2), std::nullopt}), 10u);
  EXPECT_EQ(HexHeaderLineCount(HexData{"", NewPicture(pf24bit, 9, 2), std::nullopt}), 10u);
  // At 4 bpp the table part comes on top of the 10 lines: one line saying that there is no table,
  // or one line for each entry, so 5 entries make 15.
  EXPECT_EQ(HexHeaderLineCount(HexData{"", dots, std::nullopt}), 11u);
  EXPECT_EQ(HexHeaderLineCount(HexData{"", dots, Table(5)}), 15u);
}

}  // namespace
}  // namespace tarnwick::exporting
