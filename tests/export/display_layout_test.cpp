// The display layouts held against a plain reference that computes every value pixel by pixel;
// the 1 bit's meaning; the binary file's bytes; a C header in another layout compiled as C99.
#include "export/display_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/binary_file.h"
#include "export/c_header.h"
#include "tests/cli/run_program.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick::exporting {
namespace {

using namespace testing;
using Lines = std::vector<std::vector<std::uint32_t>>;

constexpr DisplayLayout kEveryLayout[] = {DisplayLayout::Rows,   DisplayLayout::RowsLsb,       DisplayLayout::Pages,
                                          DisplayLayout::Rgb565, DisplayLayout::Rgb565Swapped, DisplayLayout::Grey4,
                                          DisplayLayout::Grey8};

// The index of a 1 or 4 bpp pixel, read one pixel at a time.
unsigned IndexOf(const TBitmap& picture, int x, int y) { return PixelAt(picture, x, y); }

// The colour a pixel shows (ShownColour) as a table entry.
tagPALETTEENTRY ShownEntry(const TBitmap& picture, int x, int y) {
  const Rgb c = ShownColour(picture, x, y);
  return {c.r, c.g, c.b, 0};
}

std::uint32_t PlainRgb565(const tagPALETTEENTRY& c) {
  return (std::uint32_t{c.peRed} >> 3) << 11 | (std::uint32_t{c.peGreen} >> 2) << 5 | std::uint32_t{c.peBlue} >> 3;
}

// Every line's values, each made from the pixels it stands for.
Lines ReferenceLines(const TBitmap& picture, DisplayLayout layout) {
  const int width = picture.Width();
  const int height = picture.Height();
  const auto bits = static_cast<unsigned>(picture.BitsPerPixel());
  Lines lines;
  if (layout == DisplayLayout::Pages) {
    for (int top = 0; top < height; top += 8) {
      std::vector<std::uint32_t> page(static_cast<std::size_t>(width), 0);
      for (int k = 0; k < 8 && top + k < height; ++k) {
        for (int x = 0; x < width; ++x) page[static_cast<std::size_t>(x)] |= IndexOf(picture, x, top + k) << k;
      }
      lines.push_back(page);
    }
    return lines;
  }
  for (int y = 0; y < height; ++y) {
    std::vector<std::uint32_t> line;
    for (int x = 0; x < width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      const tagPALETTEENTRY c = ShownEntry(picture, x, y);
      switch (layout) {
        case DisplayLayout::Rows:
          if (bits == 24) {
            line.push_back(std::uint32_t{c.peBlue} << 24 | std::uint32_t{c.peGreen} << 16 |
                           std::uint32_t{c.peRed} << 8 | 0xFF);
          } else {
            line.resize((ux + 1) * bits / 8 + ((ux + 1) * bits % 8 != 0), 0);
            line[ux * bits / 8] |= IndexOf(picture, x, y) << (8 - bits - ux * bits % 8);
          }
          break;
        case DisplayLayout::RowsLsb:
          line.resize(ux / 8 + 1, 0);
          line[ux / 8] |= IndexOf(picture, x, y) << (ux % 8);
          break;
        case DisplayLayout::Rgb565: line.push_back(PlainRgb565(c)); break;
        case DisplayLayout::Rgb565Swapped: {
          const std::uint32_t v = PlainRgb565(c);
          line.push_back((v & 0xFF) << 8 | v >> 8);
          break;
        }
        case DisplayLayout::Grey4: {
          const unsigned level = (unsigned{c.peRed} + c.peGreen + c.peBlue) / 3 >> 4;
          line.resize(ux / 2 + 1, 0);
          line[ux / 2] |= ux % 2 == 0 ? level << 4 : level;
          break;
        }
        case DisplayLayout::Grey8: line.push_back((unsigned{c.peRed} + c.peGreen + c.peBlue) / 3); break;
        case DisplayLayout::Pages: break;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// The values, line after line, each in `valueBytes` bytes, the low one first.
std::string LittleEndianBytes(const Lines& lines, std::size_t valueBytes) {
  std::string bytes;
  for (const auto& line : lines) {
    for (const std::uint32_t v : line) {
      for (std::size_t b = 0; b < valueBytes; ++b) bytes += static_cast<char>(v >> (8 * b) & 0xFF);
    }
  }
  return bytes;
}

// The values of line i as LineBytes lays them out, each value's low byte first.
std::vector<std::uint32_t> LineValues(const LaidOutPicture& laid, std::size_t i) {
  std::vector<std::uint8_t> bytes(laid.lineBytes());
  laid.LineBytes(i, bytes.data());
  std::vector<std::uint32_t> values(laid.valuesPerLine());
  for (std::size_t v = 0; v < values.size(); ++v) {
    for (std::size_t k = laid.valueBytes(); k-- > 0;) values[v] = values[v] << 8 | bytes[v * laid.valueBytes() + k];
  }
  return values;
}

// A picture of random pixels whose colours differ in every channel, with ones in the free bits of
// every 1 and 4 bpp row (which no layout may show): 1 bpp with a table of two colours, 4 bpp with
// a table of 5 entries and indices up to 15, so that some pixels have no entry.
TBitmap RandomPicture(std::mt19937& random, int bitsPerPixel, int width, int height) {
  std::uniform_int_distribution<std::uint32_t> value(0, bitsPerPixel == 24 ? 0xFFFFFF : (1u << bitsPerPixel) - 1);
  const TPaletteEntries table =
      bitsPerPixel == 1 ? TPaletteEntries{{200, 10, 37, 0}, {5, 250, 100, 0}}
      : bitsPerPixel == 4
          ? TPaletteEntries{{255, 255, 255, 0}, {18, 52, 86, 0}, {171, 205, 239, 0}, {0, 255, 0, 0}, {7, 7, 7, 0}}
          : TPaletteEntries{};
  const TPixelFormat format = bitsPerPixel == 1 ? pf1bit : bitsPerPixel == 4 ? pf4bit : pf24bit;
  TBitmap picture = PictureOf(format, width, height, table, [&](int, int) { return value(random); });
  const auto rowBits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
  if (bitsPerPixel < 24 && rowBits % 8 != 0) {
    for (int y = 0; y < height; ++y) picture.ScanLine(y)[rowBits / 8] |= static_cast<std::uint8_t>(0xFF >> rowBits % 8);
  }
  return picture;
}

// Bytes a value: RGB565 2, the 24 bpp words of the rows 4, every other layout's bytes 1.
std::size_t ValueBytes(DisplayLayout layout, int bitsPerPixel) {
  if (layout == DisplayLayout::Rgb565 || layout == DisplayLayout::Rgb565Swapped) return 2;
  return layout == DisplayLayout::Rows && bitsPerPixel == 24 ? 4 : 1;
}

std::optional<std::string> Problem(DisplayLayout layout, int bitsPerPixel) {
  return LayoutProblem(layout, bitsPerPixel == 1 ? pf1bit : bitsPerPixel == 4 ? pf4bit : pf24bit);
}

// Every layout that can hold a 1, 4 or 24 bpp picture, at widths and heights around a byte and a
// page: its values line by line, and its binary file, exactly the data.
TEST(DisplayLayout, GivesTheValuesOfEveryPixelInEveryLayout) {
  std::mt19937 random(2024);
  for (const int bits : {1, 4, 24}) {
    for (const int width : {1, 7, 8, 9, 13}) {
      for (const int height : {1, 7, 8, 9}) {
        const TBitmap picture = RandomPicture(random, bits, width, height);
        for (const DisplayLayout layout : kEveryLayout) {
          if (Problem(layout, bits)) continue;
          SCOPED_TRACE(std::string(LayoutName(layout)) + ", " + std::to_string(bits) + " bpp, " +
                       std::to_string(width) + " x " + std::to_string(height));
          const LaidOutPicture laid(picture, layout);
          const Lines expected = ReferenceLines(picture, layout);
          ASSERT_EQ(laid.lines(), expected.size());
          ASSERT_EQ(laid.valuesPerLine(), expected.front().size());
          const std::size_t valueBytes = ValueBytes(layout, bits);
          EXPECT_EQ(laid.valueBytes(), valueBytes);
          for (std::size_t i = 0; i < laid.lines(); ++i) {
            EXPECT_EQ(LineValues(laid, i), expected[i]) << "line " << i;
          }
          const std::string binary = FormatBinary(laid);
          EXPECT_EQ(binary.size(), laid.DataBytes());
          EXPECT_EQ(binary, LittleEndianBytes(expected, valueBytes));
        }
      }
    }
  }
}

TEST(DisplayLayout, RefusesPicturesItCannotHold) {
  struct Case {
    DisplayLayout layout;
    TPixelFormat format;
    const char* problem;
  };
  const Case refused[] = {
      {DisplayLayout::RowsLsb, pf4bit, "rows-lsb needs a 1 bpp picture; this one is 4 bpp (convert it with --mono)"},
      {DisplayLayout::RowsLsb, pf24bit, "rows-lsb needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)"},
      {DisplayLayout::Pages, pf4bit, "pages needs a 1 bpp picture; this one is 4 bpp (convert it with --mono)"},
      {DisplayLayout::Pages, pf24bit, "pages needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)"},
      {DisplayLayout::Rows, pf8bit, "rows needs a 1, 4 or 24 bpp picture"},
      {DisplayLayout::Rgb565, pf8bit, "rgb565 needs a 1, 4 or 24 bpp picture"},
      {DisplayLayout::Grey4, pf32bit, "grey4 needs a 1, 4 or 24 bpp picture"},
      {DisplayLayout::Pages, pf16bit, "pages needs a 1, 4 or 24 bpp picture"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(LayoutProblem(c.layout, c.format), c.problem);
    EXPECT_THROW(LaidOutPicture(NewPicture(c.format, 3, 2), c.layout), std::invalid_argument);
  }
  for (const DisplayLayout layout : kEveryLayout) {
    SCOPED_TRACE(LayoutName(layout));
    EXPECT_EQ(LayoutProblem(layout, pf1bit), std::nullopt);
    const bool colourOnly = layout == DisplayLayout::RowsLsb || layout == DisplayLayout::Pages;
    EXPECT_EQ(LayoutProblem(layout, pf4bit).has_value(), colourOnly);
    EXPECT_EQ(LayoutProblem(layout, pf24bit).has_value(), colourOnly);
  }
}

// With the padding bit 1, every bit outside a 1 bpp picture is 1 (the free bits of a row's last
// byte, the rows below the picture in the last page) and every pixel's bit is as without it; the
// layouts of other pictures, and the padding bit 0, are unchanged.
TEST(DisplayLayout, SetsTheBitsOutsideAOneBitPictureToThePaddingBit) {
  std::mt19937 random(53);
  for (const int width : {1, 7, 8, 9, 13, 16}) {
    for (const int height : {1, 7, 8, 9, 17}) {
      const TBitmap picture = RandomPicture(random, 1, width, height);
      for (const DisplayLayout layout : {DisplayLayout::Rows, DisplayLayout::RowsLsb, DisplayLayout::Pages}) {
        SCOPED_TRACE(std::string(LayoutName(layout)) + ", " + std::to_string(width) + " x " + std::to_string(height));
        const Lines zeros = ReferenceLines(picture, layout);
        EXPECT_EQ(FormatBinary(LaidOutPicture(picture, layout, 0)), LittleEndianBytes(zeros, 1));
        Lines ones = zeros;
        for (std::size_t i = 0; i < ones.size(); ++i) {
          for (std::size_t v = 0; v < ones[i].size(); ++v) {
            if (layout == DisplayLayout::Pages) {
              const std::size_t rows = std::min<std::size_t>(8, static_cast<std::size_t>(height) - 8 * i);
              ones[i][v] |= 0xFFu << rows & 0xFFu;
            } else {
              const std::size_t used = std::min<std::size_t>(8, static_cast<std::size_t>(width) - 8 * v);
              const unsigned outside = 0xFFu >> used;  // rows: the low bits after the pixels
              ones[i][v] |= layout == DisplayLayout::Rows ? outside : (0xFFu << used & 0xFFu);
            }
          }
        }
        EXPECT_EQ(FormatBinary(LaidOutPicture(picture, layout, 1)), LittleEndianBytes(ones, 1));
      }
    }
  }
  const TBitmap colours = RandomPicture(random, 24, 9, 3);
  const TBitmap sixteen = RandomPicture(random, 4, 9, 3);
  for (const TBitmap* picture : {&colours, &sixteen}) {
    for (const DisplayLayout layout : {DisplayLayout::Rows, DisplayLayout::Grey4, DisplayLayout::Grey8}) {
      EXPECT_EQ(FormatBinary(LaidOutPicture(*picture, layout, 1)), FormatBinary(LaidOutPicture(*picture, layout)));
    }
  }
  // A C header's count of pages says what its last page is padded with.
  const TBitmap mono = RandomPicture(random, 1, 9, 10);
  CHeaderOptions pages;
  pages.layout = DisplayLayout::Pages;
  EXPECT_NE(FormatCHeader(HexDataOf(mono, "m.bmp"), "m", pages).find("the last one padded with 0 bits"),
            std::string::npos);
  pages.paddingBit = 1;
  EXPECT_NE(FormatCHeader(HexDataOf(mono, "m.bmp"), "m", pages).find("the last one padded with 1 bits"),
            std::string::npos);
  EXPECT_EQ(PaddingBit(Padding::Zeros, OneIs::White), 0u);
  EXPECT_EQ(PaddingBit(Padding::White, OneIs::White), 1u);
  EXPECT_EQ(PaddingBit(Padding::White, OneIs::Black), 0u);
  EXPECT_EQ(PaddingBit(Padding::Black, OneIs::Black), 1u);
  EXPECT_EQ(PaddingBit(Padding::Black, OneIs::White), 0u);
}

TEST(DisplayLayout, NamesEveryLayout) {
  EXPECT_EQ(LayoutNames(), "rows, rows-lsb, pages, rgb565, rgb565-swapped, grey4, grey8");
  for (const DisplayLayout layout : kEveryLayout) EXPECT_EQ(LayoutNamed(LayoutName(layout)), layout);
  EXPECT_EQ(LayoutNamed("Rows"), std::nullopt);
  EXPECT_EQ(LayoutNamed(""), std::nullopt);
}

// 13 wide: the last byte of a row has 3 free bits, which stay 0 when the others flip.
TEST(DisplayLayout, MakesTheOneBitMeanTheColourAskedFor) {
  const TPaletteEntries whiteThenBlack = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  const TPaletteEntries blackThenWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Two entries as light as each other: index 1 counts as white, so the bit of red is 1 for black.
  const TPaletteEntries equallyLight = {{255, 0, 0, 0}, {0, 0, 255, 0}};
  struct Case {
    const char* name;
    TPaletteEntries table;
    OneIs oneIs;
    bool flipped;
  };
  const Case cases[] = {
      {"white, black for white", whiteThenBlack, OneIs::White, true},
      {"white, black for black", whiteThenBlack, OneIs::Black, false},
      {"black, white for white", blackThenWhite, OneIs::White, false},
      {"black, white for black", blackThenWhite, OneIs::Black, true},
      {"black, white as stored", blackThenWhite, OneIs::Stored, false},
      {"white, black as stored", whiteThenBlack, OneIs::Stored, false},
      {"equally light for white", equallyLight, OneIs::White, false},
      {"equally light for black", equallyLight, OneIs::Black, true},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap picture = PictureOf(pf1bit, 13, 3, c.table, [&](int, int) { return random() & 1; });
    const TBitmap before = picture;
    const TBitmap result = WithOneAs(picture, c.oneIs);
    ExpectSamePicture(picture, before);
    ASSERT_EQ(result.Width(), 13);
    ASSERT_EQ(result.Height(), 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(ShownColour(result, x, y), ShownColour(picture, x, y)) << x << ", " << y;
        EXPECT_EQ(IndexOf(result, x, y), c.flipped ? 1 - IndexOf(picture, x, y) : IndexOf(picture, x, y));
      }
      EXPECT_EQ(result.ScanLine(y)[1] & 0x07, 0) << "free bits of row " << y;
    }
    const OneBitColours colours = OneBitColoursOf(result);
    // Equally light entries stay equally light whichever way round: that one is not asked again.
    if (c.oneIs != OneIs::Stored && c.table != equallyLight) {
      EXPECT_EQ(colours.oneIsWhite, c.oneIs == OneIs::White);
    }
    const TPaletteEntries table = c.flipped ? TPaletteEntries{c.table[1], c.table[0]} : c.table;
    EXPECT_EQ(PaletteOf(result), table);
  }
}

TEST(DisplayLayout, LeavesOtherPicturesAsTheyAre) {
  std::mt19937 random(9);
  for (const int bits : {4, 24}) {
    SCOPED_TRACE(bits);
    const TBitmap picture = RandomPicture(random, bits, 9, 2);
    for (const OneIs oneIs : {OneIs::White, OneIs::Black}) ExpectSamePicture(WithOneAs(picture, oneIs), picture);
  }
}

TEST(DisplayLayout, TellsTheColoursOfAOneBitPicturesIndices) {
  const OneBitColours own =
      OneBitColoursOf(PictureOf(pf1bit, 1, 1, {{10, 20, 30, 0}, {1, 2, 3, 0}}, std::vector<std::uint32_t>{0}));
  EXPECT_EQ(own.zero, (tagPALETTEENTRY{10, 20, 30, 0}));
  EXPECT_EQ(own.one, (tagPALETTEENTRY{1, 2, 3, 0}));
  EXPECT_FALSE(own.oneIsWhite);
  const OneBitColours usual = OneBitColoursOf(NewPicture(pf1bit, 1, 1));
  EXPECT_EQ(usual.zero, (tagPALETTEENTRY{0, 0, 0, 0}));
  EXPECT_EQ(usual.one, (tagPALETTEENTRY{255, 255, 255, 0}));
  EXPECT_TRUE(usual.oneIsWhite);
}

// A little-endian controller holds the C array's values as these bytes.
TEST(BinaryFile, WritesEachValueLowByteFirst) {
  // Red 0x12, green 0x34, blue 0x56: RGB565 0x11AA; and red 0xF8 alone: 0xF800.
  const TBitmap picture = PictureWithRows(pf24bit, 2, {{0x56, 0x34, 0x12, 0x00, 0x00, 0xF8}});
  struct Case {
    DisplayLayout layout;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {DisplayLayout::Rows, {0xFF, 0x12, 0x34, 0x56, 0xFF, 0xF8, 0x00, 0x00}},
      {DisplayLayout::Rgb565, {0xAA, 0x11, 0x00, 0xF8}},
      {DisplayLayout::Rgb565Swapped, {0x11, 0xAA, 0xF8, 0x00}},
      {DisplayLayout::Grey4, {0x35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout));
    EXPECT_EQ(FormatBinary(LaidOutPicture(picture, c.layout)), std::string(c.bytes.begin(), c.bytes.end()));
  }
}

CHeaderOptions OptionsOf(DisplayLayout layout, bool paletteRgb565, bool progmem) {
  CHeaderOptions options;
  options.layout = layout;
  options.paletteRgb565 = paletteRgb565;
  options.progmem = progmem;
  return options;
}

// Every value of a C array as the C program below prints it: "%0*lX " with 2 digits a byte.
std::string PrintedValues(const Lines& lines, std::size_t valueBytes) {
  std::string text;
  char word[16];
  for (const auto& line : lines) {
    for (const std::uint32_t v : line) {
      std::snprintf(word, sizeof word, " %0*lX", static_cast<int>(2 * valueBytes), static_cast<unsigned long>(v));
      text += word;
    }
  }
  return text;
}

// Headers in other layouts, one with PROGMEM (defined empty off AVR) and an RGB565 colour table,
// included by a C99 program built with warnings as errors; what it prints is the layouts' values.
TEST(CHeader, CompilesAsC99InEveryOtherLayoutWithProgmemAndAnRgb565Table) {
  TempDir dir;
  std::mt19937 random(99);
  const TBitmap mono = RandomPicture(random, 1, 13, 9);
  const TBitmap photo = RandomPicture(random, 24, 3, 2);
  const TBitmap icons = RandomPicture(random, 4, 5, 2);
  WriteFileText(dir / "mono.h",
                FormatCHeader(HexDataOf(mono, "mono.bmp"), "mono", OptionsOf(DisplayLayout::Pages, false, true)));
  WriteFileText(dir / "lsb.h",
                FormatCHeader(HexDataOf(mono, "mono.bmp"), "lsb", OptionsOf(DisplayLayout::RowsLsb, false, false)));
  WriteFileText(dir / "photo.h", FormatCHeader(HexDataOf(photo, "photo.bmp"), "photo",
                                               OptionsOf(DisplayLayout::Rgb565Swapped, false, true)));
  WriteFileText(dir / "icons.h",
                FormatCHeader(HexDataOf(icons, "icons.bmp"), "icons", OptionsOf(DisplayLayout::Rows, true, true)));
  WriteFileText(dir / "grey.h",
                FormatCHeader(HexDataOf(icons, "icons.bmp"), "grey", OptionsOf(DisplayLayout::Grey4, false, false)));
  WriteFileText(dir / "main.c", R"(#include <stdio.h>
#include "mono.h"
#include "lsb.h"
#include "photo.h"
#include "icons.h"
#include "grey.h"

#define COUNT(a) (sizeof (a) / sizeof (a)[0])
#define PRINT(a) for (i = 0; i < COUNT(a); ++i) printf(" %0*lX", (int)(2 * sizeof (a)[0]), (unsigned long)(a)[i])

int main(void) {
  size_t i;
  printf("mono %d x %d, %d pages of %d:", MONO_WIDTH, MONO_HEIGHT, MONO_PAGES, MONO_ROW_WORDS);
  PRINT(mono_pixels);
  printf("\nlsb %d:", LSB_ROW_WORDS);
  PRINT(lsb_pixels);
  printf("\nphoto %d:", PHOTO_ROW_WORDS);
  PRINT(photo_pixels);
  printf("\nicons %d:", ICONS_ROW_WORDS);
  PRINT(icons_pixels);
  printf(", palette:");
  PRINT(icons_palette);
  printf("\ngrey %d:", GREY_ROW_WORDS);
  PRINT(grey_pixels);
  printf("\n");
  return 0;
}
)");
  const cli_testing::ProgramRun build =
      cli_testing::RunProgram(TARNWICK_C_COMPILER, {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-o",
                                                    (dir / "main").string(), (dir / "main.c").string()});
  ASSERT_EQ(build.exitCode, 0) << build.err << ReadFileText(dir / "mono.h");
  const cli_testing::ProgramRun run = cli_testing::RunProgram((dir / "main").string(), {});
  EXPECT_EQ(run.exitCode, 0);
  Lines palette(1);
  for (int i = 0; i < 16; ++i) {
    const TPaletteEntries table = PaletteOf(icons);
    palette[0].push_back(PlainRgb565(i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)]
                                                                        : tagPALETTEENTRY{0, 0, 0, 0}));
  }
  EXPECT_EQ(run.out, "mono 13 x 9, 2 pages of 13:" + PrintedValues(ReferenceLines(mono, DisplayLayout::Pages), 1) +
                         "\nlsb 2:" + PrintedValues(ReferenceLines(mono, DisplayLayout::RowsLsb), 1) +
                         "\nphoto 3:" + PrintedValues(ReferenceLines(photo, DisplayLayout::Rgb565Swapped), 2) +
                         "\nicons 3:" + PrintedValues(ReferenceLines(icons, DisplayLayout::Rows), 1) +
                         ", palette:" + PrintedValues(palette, 2) +
                         "\ngrey 3:" + PrintedValues(ReferenceLines(icons, DisplayLayout::Grey4), 1) + "\n");
  const std::string header = ReadFileText(dir / "mono.h");
  EXPECT_NE(header.find(
                "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n#ifndef PROGMEM\n#define PROGMEM\n#endif\n"),
            std::string::npos);
  EXPECT_NE(header.find("static const uint8_t mono_pixels[MONO_PAGES * MONO_ROW_WORDS] PROGMEM = {\n"),
            std::string::npos);
}

// The writer hands its text on in blocks of 1 MiB. A picture and a source path chosen so that the
// last value's ", " is cut by a block's end right after its ',': the ", " is still taken back.
TEST(CHeader, EndsTheLastLineRightWhereverABlockEnds) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::mt19937 random(5);
  const auto headerOf = [&](std::size_t values, const std::string& source) {
    const TBitmap picture = RandomPicture(random, 24, static_cast<int>(2 * values), 1);
    return std::make_pair(
        picture, FormatCHeader(HexDataOf(picture, source), "p", OptionsOf(DisplayLayout::Grey4, false, false)));
  };
  const std::string_view arrayStart = "] = {\n";
  // The text before the values does not change with their number while it keeps its digits.
  const std::string probe = headerOf(100000, "s").second;
  const std::size_t head = probe.find(arrayStart) + arrayStart.size();
  // Each line: "  ", then "0xNN, " a value; the last value's ',' is at head + 6 * values.
  const std::size_t values = (kBlock - 1 - head) / 6;
  const std::string source = "s" + std::string((kBlock - 1 - head) % 6, 'x');
  const auto [picture, header] = headerOf(values, source);
  ASSERT_EQ(header.find(arrayStart) + arrayStart.size() + 6 * values, kBlock - 1);
  std::string expected = "  ";
  char word[8];
  const Lines lines = ReferenceLines(picture, DisplayLayout::Grey4);
  for (const std::uint32_t v : lines.front()) {
    std::snprintf(word, sizeof word, "0x%02X, ", static_cast<unsigned>(v));
    expected += word;
  }
  expected.resize(expected.size() - 2);
  expected += "\n};\n\n#endif /* P_H */\n";
  EXPECT_EQ(header.substr(header.find(arrayStart) + arrayStart.size()), expected);
}

// The values of a C array as its lines hold them: "  0x.., 0x..," a line, the last without ','.
std::string ArrayText(const Lines& lines, std::size_t valueBytes) {
  std::string text;
  char word[16];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += "  ";
    for (std::size_t v = 0; v < lines[i].size(); ++v) {
      std::snprintf(word, sizeof word, "0x%0*X", static_cast<int>(2 * valueBytes), static_cast<unsigned>(lines[i][v]));
      text += word;
      text += v + 1 < lines[i].size() ? ", " : i + 1 < lines.size() ? ",\n" : "\n";
    }
  }
  return text;
}

// Rows wide enough for the writers' wide steps (16 pixels, 16 row bytes, a page's 128 columns at a
// time) and for the pixels left after them: every layout's binary file and C array hold the values
// made pixel by pixel.
TEST(DisplayLayout, WritesEveryValueOfWideRowsAsBinaryAndAsC) {
  std::mt19937 random(31);
  for (const int bits : {1, 4, 24}) {
    for (const int width : {15, 16, 17, 31, 127, 128, 129, 136, 263}) {
      for (const int height : {1, 8, 9, 17}) {
        const TBitmap picture = RandomPicture(random, bits, width, height);
        for (const DisplayLayout layout : kEveryLayout) {
          if (Problem(layout, bits)) continue;
          SCOPED_TRACE(std::string(LayoutName(layout)) + ", " + std::to_string(bits) + " bpp, " +
                       std::to_string(width) + " x " + std::to_string(height));
          const Lines expected = ReferenceLines(picture, layout);
          const std::size_t valueBytes = ValueBytes(layout, bits);
          EXPECT_EQ(FormatBinary(LaidOutPicture(picture, layout)), LittleEndianBytes(expected, valueBytes));
          const std::string header =
              FormatCHeader(HexDataOf(picture, "p.bmp"), "p", OptionsOf(layout, false, false));
          const std::string_view arrayStart = " = {\n";
          const std::size_t start = header.find(arrayStart, header.find("p_pixels[")) + arrayStart.size();
          EXPECT_EQ(header.substr(start, header.find("};", start) - start), ArrayText(expected, valueBytes));
        }
      }
    }
  }
}

// Patterns whose every value follows from how they are drawn, read line by line: wide enough for
// the writers' wide steps (16 pixels, 16 row bytes, a page's 128 columns) and a tail after them.
// 24 bpp: every channel runs through all 256 levels along a row, the channels in turn from row to
// row (so that one taken for another shows), and a grey ramp that meets every grey4 boundary.
// 1 bpp: diagonals, so that row k of a page must land in bit k and pixel j of a row byte in bit j
// (rows-lsb) or 7 - j (rows), and a pattern whose neighbouring row bytes differ.
TEST(DisplayLayout, WideRowsOfDrawnPatternsGiveEveryValue) {
  struct Colour {
    unsigned r, g, b;
  };
  constexpr int kWidth = 275;  // 17 steps of 16 pixels, and 3 more
  const auto colourAt = [](int x, int y) -> Colour {
    const unsigned v = static_cast<unsigned>(x) & 255;
    const unsigned spread = 7 * v & 255;  // every level once, in another order
    switch (y) {
      case 0: return {v, 255 - v, spread};
      case 1: return {spread, v, 255 - v};
      case 2: return {255 - v, spread, v};
      default: return {v, v, v};
    }
  };
  const TBitmap colours = PictureOf(pf24bit, kWidth, 4, {}, [&](int x, int y) {
    const Colour c = colourAt(x, y);
    return c.r << 16 | c.g << 8 | c.b;
  });
  const auto rgb565 = [](const Colour& c) { return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3; };
  const auto grey4 = [](const Colour& c) { return (c.r + c.g + c.b) / 3 / 16; };
  for (const DisplayLayout layout : {DisplayLayout::Rows, DisplayLayout::Rgb565, DisplayLayout::Rgb565Swapped,
                                     DisplayLayout::Grey4, DisplayLayout::Grey8}) {
    const LaidOutPicture laid(colours, layout);
    for (int y = 0; y < 4; ++y) {
      SCOPED_TRACE(std::string(LayoutName(layout)) + ", row " + std::to_string(y));
      std::vector<std::uint32_t> expected;
      for (int x = 0; x < kWidth; ++x) {
        const Colour c = colourAt(x, y);
        switch (layout) {
          case DisplayLayout::Rows: expected.push_back(c.b << 24 | c.g << 16 | c.r << 8 | 0xFF); break;
          case DisplayLayout::Rgb565: expected.push_back(rgb565(c)); break;
          case DisplayLayout::Rgb565Swapped: expected.push_back((rgb565(c) & 0xFF) << 8 | rgb565(c) >> 8); break;
          case DisplayLayout::Grey8: expected.push_back((c.r + c.g + c.b) / 3); break;
          default:
            if (x % 2 == 0) {
              expected.push_back(grey4(c) << 4);
            } else {
              expected.back() |= grey4(c);
            }
        }
      }
      EXPECT_EQ(LineValues(laid, static_cast<std::size_t>(y)), expected);
    }
  }

  // 279 wide: 34 whole row bytes (two steps of 16, two more) and 7 pixels; 19 high: two whole
  // pages and one of 3 rows.
  constexpr int kBits = 279;
  constexpr int kRows = 19;
  struct Pattern {
    const char* name;
    bool (*set)(int x, int y);
  };
  const Pattern patterns[] = {
      {"diagonal", [](int x, int y) { return x % 8 == y % 8; }},
      {"anti-diagonal", [](int x, int y) { return x % 8 == 7 - y % 8; }},
      {"bands of bytes", [](int x, int y) { return (x / 8 + y) % 3 == 0; }},
  };
  for (const Pattern& pattern : patterns) {
    const TBitmap bits = PictureOf(pf1bit, kBits, kRows, {{0, 0, 0, 0}, {255, 255, 255, 0}},
                                   [&](int x, int y) { return pattern.set(x, y) ? 1u : 0u; });
    const LaidOutPicture pages(bits, DisplayLayout::Pages);
    for (int page = 0; page * 8 < kRows; ++page) {
      SCOPED_TRACE(std::string(pattern.name) + ", page " + std::to_string(page));
      std::vector<std::uint32_t> expected(kBits, 0);
      for (int x = 0; x < kBits; ++x) {
        for (int k = 0; k < 8 && page * 8 + k < kRows; ++k) expected[static_cast<std::size_t>(x)] |= pattern.set(x, page * 8 + k) ? 1u << k : 0;
      }
      EXPECT_EQ(LineValues(pages, static_cast<std::size_t>(page)), expected);
    }
    for (const DisplayLayout layout : {DisplayLayout::Rows, DisplayLayout::RowsLsb}) {
      const LaidOutPicture rows(bits, layout);
      for (int y = 0; y < kRows; ++y) {
        SCOPED_TRACE(std::string(pattern.name) + ", " + std::string(LayoutName(layout)) + ", row " + std::to_string(y));
        std::vector<std::uint32_t> expected((kBits + 7) / 8, 0);
        for (int x = 0; x < kBits; ++x) {
          const unsigned bit = layout == DisplayLayout::RowsLsb ? 1u << (x % 8) : 0x80u >> (x % 8);
          if (pattern.set(x, y)) expected[static_cast<std::size_t>(x / 8)] |= bit;
        }
        EXPECT_EQ(LineValues(rows, static_cast<std::size_t>(y)), expected);
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::exporting
