/*
 * Checks the hex text that FormatHexFile makes from small pictures built in memory, mostly paired
 * with a source name by HexDataOf. Whole files are compared first, two of them with golden files
 * and one with text written out here. Later tests mostly cut out just the row lines or the colour
 * table, so a failure points at one section. The cutting relies on fixed header sentences, so
 * changing that wording in the writer breaks those tests too.
 */
#include "export/hex_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "convert/conversions.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick::exporting {
namespace {

using namespace testing;

// A missing or empty golden file is reported with EXPECT, not ASSERT, because ASSERT can't be used
// in a function that returns a value. The test therefore goes on and also fails its comparison
// with the empty text.
std::string Golden(const std::string& name) {
  const std::string text = ReadFileText(std::filesystem::path(TARNWICK_TEST_DATA_DIR) / "export" / name);
  EXPECT_FALSE(text.empty()) << "golden file " << name << " is missing";
  return text;
}

// The text after line 10: the row lines.
std::string RowLines(const std::string& file) {
  const std::string marker = "right-bottom pixel):\r\n";
  const std::size_t at = file.find(marker);
  return at == std::string::npos ? "<no line 10>" : file.substr(at + marker.size());
}

// The text between line 8 of a 4 bpp file and the separator line 9: the colour table.
std::string ColourTableLines(const std::string& file) {
  const std::string line8 = "Color look-up-table entries (format ARGB8888):\r\n";
  const std::size_t from = file.find(line8);
  const std::size_t to = file.find("*\r\nPixel data");
  if (from == std::string::npos || to == std::string::npos) return "<no line 8 or 9>";
  return file.substr(from + line8.size(), to - from - line8.size());
}

TEST(HexFile, WritesTheWorkedExamplesByteForByte) {
  struct Case {
    const char* name;
    TBitmap picture;
    std::string source;
    std::string expected;
  };
  // In the last case the row bytes 0x56, 0x34, 0x12 are blue, green and red; they keep their order
  // in the word, and 0xFF for alpha follows, giving 0x563412FF.
  const Case cases[] = {
      {"1 bpp, 16 x 2", ArrowPicture(), "C:\\images\\arrow.bmp", Golden("arrow_1bpp.txt")},
      // The source line carries the path's bytes as given, UTF-8 included.
      {"4 bpp, 3 x 1", PictureWithRows(pf4bit, 3, {{0x01, 0x10}}, {{0, 0, 0, 0}, {255, 0, 0, 0}}),
       "/home/anne/Bilder/caf\xC3\xA9.bmp", Golden("black_red_4bpp.txt")},
      {"24 bpp, 1 x 1: blue, green, red, alpha", PictureWithRows(pf24bit, 1, {{0x56, 0x34, 0x12}}), "p.bmp",
       "Hex file extracted from file: p.bmp\r\n"
       "Image in 24bpp format, encoded in RGB888, no color look-up-table.\r\n"
       "32-bit words saved in Hex file, in BGRA8888 format: 0xB8G8R8A8, where the transparency is 0xFF by "
       "default (fully opaque).\r\n"
       "*\r\n"
       "Image width = 1 pixels\r\n"
       "Image height = 1 pixels\r\n"
       "*\r\n"
       "No color look-up-table !\r\n"
       "*\r\n"
       "Pixel data (one 32-bit word per pixel, from left-top pixel to right-bottom pixel):\r\n"
       "0x563412FF\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatHexFile(HexDataOf(c.picture, c.source)), c.expected);
  }
}

TEST(HexFile, WritesTheWordsOfEveryRowForEachLayoutAndSize) {
  using Rows = std::vector<std::vector<std::uint8_t>>;
  struct Case {
    const char* name;
    TPixelFormat format;
    int width;
    int height;
    std::string rowLines;
    Rows rows = {};  // the bytes of each row, padding included; empty: 0x40 * y + i + 1 in byte i
  };
  // Where no rows are given, the fill pattern must be masked by hand to get the expected text. For
  // 1 bpp, 7 wide, the rows hold 0x01, 0x41 and 0x81; clearing the one free bit leaves 0x00, 0x40
  // and 0x80. A row that has another after it ends in a comma and a space before the line break,
  // while the last row ends without them.
  const Case cases[] = {
      {"1 bpp, 1 wide: one word, its free bits 0", pf1bit, 1, 2, "0x80, \r\n0x00\r\n", {{0xFF}, {0x7F}}},
      {"1 bpp, 7 wide: one word a row", pf1bit, 7, 3, "0x00, \r\n0x40, \r\n0x80\r\n"},
      {"1 bpp, 10 wide: the last word holds pixels 8 and 9", pf1bit, 10, 2, "0xA5, 0xC0, \r\n0x01, 0x40\r\n",
       {{0xA5, 0xFF}, {0x01, 0x40}}},
      {"1 bpp, 13 wide", pf1bit, 13, 1, "0x01, 0x00\r\n"},
      {"1 bpp, 17 wide", pf1bit, 17, 2, "0x01, 0x02, 0x00, \r\n0x41, 0x42, 0x00\r\n"},
      {"1 bpp, one row", pf1bit, 16, 1, "0x01, 0x02\r\n"},
      {"1 bpp, no rows: ends with line 10", pf1bit, 16, 0, ""},
      {"4 bpp, 1 wide: the low nibble is 0", pf4bit, 1, 2, "0x10, \r\n0x00\r\n", {{0x1F}, {0x0F}}},
      {"4 bpp, 3 wide", pf4bit, 3, 1, "0x01, 0x10\r\n", {{0x01, 0x1A}}},
      {"4 bpp, 7 wide: the last pixel in a word of its own", pf4bit, 7, 2,
       "0x01, 0x02, 0x03, 0x00, \r\n0x41, 0x42, 0x43, 0x40\r\n"},
      {"4 bpp, 10 wide, one row", pf4bit, 10, 1, "0x01, 0x02, 0x03, 0x04, 0x05\r\n"},
      {"4 bpp, no rows", pf4bit, 3, 0, ""},
      {"24 bpp, 1 wide", pf24bit, 1, 2, "0x010203FF, \r\n0x414243FF\r\n"},
      {"24 bpp, 3 wide", pf24bit, 3, 2,
       "0x010203FF, 0x040506FF, 0x070809FF, \r\n0x414243FF, 0x444546FF, 0x474849FF\r\n"},
      {"24 bpp, 7 wide, one row", pf24bit, 7, 1,
       "0x010203FF, 0x040506FF, 0x070809FF, 0x0A0B0CFF, 0x0D0E0FFF, 0x101112FF, 0x131415FF\r\n"},
      {"24 bpp, 10 wide, one row", pf24bit, 10, 1,
       "0x010203FF, 0x040506FF, 0x070809FF, 0x0A0B0CFF, 0x0D0E0FFF, 0x101112FF, 0x131415FF, 0x161718FF, "
       "0x191A1BFF, 0x1C1D1EFF\r\n"},
      {"24 bpp, no rows", pf24bit, 5, 0, ""},
      {"0 pixels wide: empty lines", pf24bit, 0, 2, "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture = NewPicture(c.format, c.width, c.height);
    // Formats other than the first two count as 24 bits, so a case with a new format needs its own
    // branch here.
    const int bitsPerPixel = c.format == pf1bit ? 1 : c.format == pf4bit ? 4 : 24;
    // Rounds up to whole bytes: 7 pixels at 4 bpp are 28 bits, and (28 + 7) / 8 gives 4 bytes. A
    // width of 0 gives 0, and the loop below then touches no row.
    const int bytesWithPixels = (c.width * bitsPerPixel + 7) / 8;
    for (int y = 0; y < c.height && bytesWithPixels > 0; ++y) {
      if (c.rows.empty()) {
        std::uint8_t* row = picture.ScanLine(y);
        // The step of 0x40 keeps rows apart, so swapped or repeated rows show up. It works for up
        // to four rows; a fifth would wrap round to the values of the first.
        for (int i = 0; i < bytesWithPixels; ++i) row[i] = static_cast<std::uint8_t>(0x40 * y + i + 1);
      } else {
        // The index is unchecked, so a case that gives rows must give one for each y.
        SetRow(picture, y, c.rows[static_cast<std::size_t>(y)]);
      }
    }
    const std::string file = FormatHexFile(HexDataOf(picture, "in.bmp"));
    EXPECT_NE(file.find("\r\nImage width = " + std::to_string(c.width) + " pixels\r\nImage height = " +
                        std::to_string(c.height) + " pixels\r\n"),
              std::string::npos);
    EXPECT_EQ(RowLines(file), c.rowLines);
  }
}

TEST(HexFile, WritesEachControlCharacterOfTheSourceAsAQuestionMark) {
  struct Case {
    const char* name;
    std::string source;
    std::string line1;
  };
  // The explicit length 4 keeps the zero byte, at which a plain C string would end. The last case
  // guards bytes from 0x80 up: where char is signed they are negative, and a simple comparison
  // with 0x20 would take them for control characters.
  const Case cases[] = {
      {"a line feed", "/tmp/a\nb.bmp", "/tmp/a?b.bmp"},
      {"carriage return, tab, escape, delete", "\r\t\x1B\x7F.bmp", "????.bmp"},
      {"a zero byte and 0x1F", std::string("a\0b\x1F", 4), "a?b?"},
      {"printable ASCII and UTF-8 stay", "~ caf\xC3\xA9 \x80.bmp", "~ caf\xC3\xA9 \x80.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = FormatHexFile(HexDataOf(NewPicture(pf24bit, 1, 1), c.source));
    // Matching on into the second line shows that the source added no line break and lost no text
    // at its end.
    EXPECT_TRUE(file.starts_with("Hex file extracted from file: " + c.line1 + "\r\nImage in 24bpp format"));
  }
}

TEST(HexFile, WritesTheFourBitColourTableAsOpaqueArgbWords) {
  struct Case {
    const char* name;
    TPaletteEntries palette;  // empty: the picture has no palette
    std::string tableLines;
  };
  const Case cases[] = {
      {"red and black", {{255, 0, 0, 0}, {0, 0, 0, 0}}, "Entry [0] = 0xFFFF0000\r\nEntry [1] = 0xFF000000\r\n"},
      {"channels in red, green, blue order; flags not written",
       {{0x12, 0x34, 0x56, 0xAB}},
       "Entry [0] = 0xFF123456\r\n"},
      {"no palette", {}, "No color look-up-table in this bitmap file !\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture = NewPicture(pf4bit, 2, 1);
    // Setting an empty list stands for a picture with no palette, which gets a sentence instead of
    // entry lines.
    picture.SetPaletteEntries(c.palette);
    EXPECT_EQ(ColourTableLines(FormatHexFile(HexDataOf(picture, "in.bmp"))), c.tableLines);
  }
}

TEST(HexFile, WritesNoEntryLineForATableOfNoEntries) {
  // Built by hand because a table that is present but empty differs from no table at all, and
  // HexDataOf leads to the latter for a picture without entries.
  HexData data{"in.bmp", NewPicture(pf4bit, 2, 1), TPaletteEntries{}};
  EXPECT_NE(FormatHexFile(data).find("(format ARGB8888):\r\n*\r\nPixel data"), std::string::npos);
}

TEST(HexFile, TakesAtMost255EntriesFromTheOriginalPicturesPalette) {
  TPaletteEntries palette;
  for (int i = 0; i < 256; ++i) {
    // Red rises as green falls, so each entry shows its own index: entry 10 is 0x0A and 0xF5,
    // written as 0xFF0AF500.
    palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 0, 0});
  }
  TBitmap picture = NewPicture(pf4bit, 2, 1);
  picture.SetPaletteEntries(palette);
  const HexData data = HexDataOf(picture, "in.bmp");
  // ASSERT stops the test here, since the next line reads through the optional table.
  ASSERT_TRUE(data.colourTable);
  EXPECT_EQ(data.colourTable->size(), 255u);
  const std::string table = ColourTableLines(FormatHexFile(data));
  EXPECT_NE(table.find("\r\nEntry [10] = 0xFF0AF500\r\n"), std::string::npos);
  // Entry 254 has to close the table, which shows that the 256th entry was dropped and not the
  // first.
  EXPECT_TRUE(table.ends_with("\r\nEntry [254] = 0xFFFE0100\r\n"));
}

TEST(HexFile, RefusesPicturesWithoutAHexLayout) {
  // The list is written out by hand, so a new pixel format is tested only once it is added here.
  for (TPixelFormat format : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom}) {
    SCOPED_TRACE(static_cast<int>(format));
    const bool supported = format == pf1bit || format == pf4bit || format == pf24bit;
    EXPECT_EQ(HasHexLayout(format), supported);
    if (!supported) {
      EXPECT_THROW(FormatHexFile(HexDataOf(NewPicture(format, 2, 2), "in.bmp")), std::invalid_argument);
    }
  }
}

// The sixteen-colour conversion leaves a 4 bpp picture that carries its 16 colours itself: its
// file takes the rows and the whole table from the picture, as any 4 bpp picture's does.
TEST(HexDataOf, WritesTheSixteenColourPictureFromItsOwnRowsAndTable) {
  // The top row is red, blue, red, which are entries 0, 1, 0 and give 0x01, 0x00. The second is
  // white, white, blue, giving 0xFF, 0x10 with the unused low nibble 0.
  const TBitmap converted = ConvertTo16Colors(Picture24(3, 2, {kRed, kBlue, kRed, kWhite, kWhite, kBlue}));
  const std::string file = FormatHexFile(HexDataOf(converted, "in.bmp"));
  // White is entries 2 to 15 alike; a tie goes to the later entry.
  EXPECT_EQ(RowLines(file), "0x01, 0x00, \r\n0xFF, 0x10\r\n");
  std::string table = "Entry [0] = 0xFFFF0000\r\nEntry [1] = 0xFF0000FF\r\nEntry [2] = 0xFFFFFFFF\r\n";
  for (int i = 3; i < 16; ++i) table += "Entry [" + std::to_string(i) + "] = 0xFFFFFFFF\r\n";
  EXPECT_EQ(ColourTableLines(file), table);
}

}  // namespace
}  // namespace tarnwick::exporting
