// Reading BMP files from memory: the formats, the errors, hostile headers and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "picture/bitmap.h"
#include "picture/display_rows.h"
#include "picture/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/error_text.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// Builds BMP files in memory, decodes them and compares the format, colour table, masks and rows,
// or the error text. Tables of cases cover what each header gives, which message each bad file
// gets, and how short pixel arrays and row padding are treated. The later tests take a set of
// small seed files, cut them at every length and damage them at random; each result has to be a
// refusal or a picture that keeps the same rules. Rows are numbered from the top, while most files
// store the bottom row first.
const std::string kStreamRead = "Stream read error";
const std::string kInvalid = "Bitmap image is not valid";
// Taken from the exception class itself, so only the other two messages are spelled out here.
const std::string kTooLarge = EImageError::TooLarge().what();

// n distinct colour-table entries, flags included, so that order and every byte are checked.
std::vector<tagPALETTEENTRY> Colours(std::size_t n) {
  std::vector<tagPALETTEENTRY> out;
  for (std::size_t i = 0; i < n; ++i) {
    // The values wrap at 256: entry 100 becomes 45, 246, 191 with flags 100. The flags equal the
    // index, so up to 256 entries stay distinct.
    out.push_back({static_cast<std::uint8_t>(i * 3 + 1), static_cast<std::uint8_t>(i * 5 + 2),
                   static_cast<std::uint8_t>(i * 7 + 3), static_cast<std::uint8_t>(i)});
  }
  return out;
}

// The same entries as read after a core header: no flags.
std::vector<tagPALETTEENTRY> WithoutFlags(std::vector<tagPALETTEENTRY> entries) {
  // A core header's table has three bytes a colour, so there is no fourth byte to read the flags
  // from.
  for (auto& e : entries) e.peFlags = 0;
  return entries;
}

// Each file is a single row, so row 0 is the whole picture. An empty palette in a case means that
// Palette() has to be null, not a table without entries.
TEST(BmpReader, GivesEachFormatOfTheTable) {
  struct Case {
    const char* name;
    Bytes file;
    TPixelFormat format;
    int bitsPerPixel;
    std::vector<tagPALETTEENTRY> palette;
    TColorMasks masks;
    Bytes row0;  // the top row as held
  };
  const Bytes row4 = {0x12, 0x34, 0x56, 0x78};
  const Bytes row8 = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  const TColorMasks none{};
  // The same masks go with two formats: 16 bpp without compression gives pf15bit, while the same
  // 5-5-5 masks given as bit fields give pfCustom. Bit fields of 5-6-5 give pf16bit.
  const TColorMasks m555{0x7C00, 0x03E0, 0x001F};
  const TColorMasks m565{0xF800, 0x07E0, 0x001F};
  const TColorMasks m888{0xFF0000, 0x00FF00, 0x0000FF};
  // Ten bits a channel, so the masks cannot be mistaken for the 8-bit ones that plain 32 bpp gets.
  const TColorMasks m101010{0x3FF00000, 0x000FFC00, 0x000003FF};
  // The expected rows are whole stored rows, padded to 4 bytes with the padding cleared. At 24 bpp
  // and 2 pixels wide, 6 bytes hold colour, so the DE F0 in the file comes back as 0, 0. An RLE4
  // run of 4 with 0x9A alternates the two halves, 9 A 9 A, giving 9A 9A 0 0.
  const Case cases[] = {
      {"1 bpp", BmpBuilder().bitsPerPixel(1).width(9).colours(Colours(2)).pixels({0xA5, 0x80, 0, 0}).bytes(), pf1bit, 1,
       Colours(2), none, {0xA5, 0x80, 0, 0}},
      {"4 bpp", BmpBuilder().bitsPerPixel(4).width(8).colours(Colours(16)).pixels(row4).bytes(), pf4bit, 4, Colours(16),
       none, row4},
      {"4 bpp, biClrUsed 8", BmpBuilder().bitsPerPixel(4).width(8).clrUsed(8).colours(Colours(8)).pixels(row4).bytes(),
       pf4bit, 4, Colours(8), none, row4},
      {"4 bpp, biClrUsed 20: 16 kept", BmpBuilder().bitsPerPixel(4).width(8).clrUsed(20).colours(Colours(20)).pixels(row4).bytes(),
       pf4bit, 4, Colours(16), none, row4},
      {"8 bpp", BmpBuilder().bitsPerPixel(8).width(4).colours(Colours(256)).pixels(row4).bytes(), pf8bit, 8, Colours(256),
       none, row4},
      {"16 bpp", BmpBuilder().bitsPerPixel(16).width(2).pixels(row4).bytes(), pf15bit, 16, {}, m555, row4},
      {"16 bpp, bit fields 5-6-5", BmpBuilder().bitsPerPixel(16).width(2).compression(3).masks(0xF800, 0x07E0, 0x001F).pixels(row4).bytes(),
       pf16bit, 16, {}, m565, row4},
      {"16 bpp, bit fields 5-5-5", BmpBuilder().bitsPerPixel(16).width(2).compression(3).masks(0x7C00, 0x03E0, 0x001F).pixels(row4).bytes(),
       pfCustom, 16, {}, m555, row4},
      {"24 bpp", BmpBuilder().width(2).pixels(row8).bytes(), pf24bit, 24, {}, none, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 0}},
      {"24 bpp with a colour table", BmpBuilder().clrUsed(3).colours(Colours(3)).pixels(row4).bytes(), pf24bit, 24, Colours(3),
       none, {0x12, 0x34, 0x56, 0}},
      {"32 bpp", BmpBuilder().bitsPerPixel(32).pixels(row4).bytes(), pf32bit, 32, {}, m888, row4},
      {"32 bpp, bit fields", BmpBuilder().bitsPerPixel(32).compression(3).masks(0x3FF00000, 0x000FFC00, 0x3FF).pixels(row4).bytes(),
       pfCustom, 32, {}, m101010, row4},
      {"RLE8", BmpBuilder().bitsPerPixel(8).width(4).compression(1).colours(Colours(256)).pixels(RleStream().run(4, 9).bytes()).bytes(),
       pfDevice, 8, Colours(256), none, {9, 9, 9, 9}},
      {"RLE4", BmpBuilder().bitsPerPixel(4).width(4).compression(2).colours(Colours(16)).pixels(RleStream().run(4, 0x9A).bytes()).bytes(),
       pfDevice, 4, Colours(16), none, {0x9A, 0x9A, 0, 0}},
      {"core header, 1 bpp", BmpBuilder().core().bitsPerPixel(1).width(9).colours(Colours(2)).pixels({0xA5, 0x80, 0, 0}).bytes(),
       pf1bit, 1, WithoutFlags(Colours(2)), none, {0xA5, 0x80, 0, 0}},
      {"core header, 24 bpp", BmpBuilder().core().pixels(row4).bytes(), pf24bit, 24, {}, none, {0x12, 0x34, 0x56, 0}},
      {"52-byte header, masks inside", BmpBuilder().headerSize(52).bitsPerPixel(16).width(2).compression(3).masks(0xF800, 0x07E0, 0x1F).pixels(row4).bytes(),
       pf16bit, 16, {}, m565, row4},
      {"56-byte header, masks inside", BmpBuilder().headerSize(56).bitsPerPixel(16).width(2).compression(3).masks(0x7C00, 0x03E0, 0x1F).pixels(row4).bytes(),
       pfCustom, 16, {}, m555, row4},
      {"108-byte header, masks inside", BmpBuilder().v4().bitsPerPixel(16).width(2).compression(3).masks(0xF800, 0x07E0, 0x1F).pixels(row4).bytes(),
       pf16bit, 16, {}, m565, row4},
      {"124-byte header, 32 bpp bit fields", BmpBuilder().v5().bitsPerPixel(32).compression(3).masks(0x3FF00000, 0x000FFC00, 0x3FF).pixels(row4).bytes(),
       pfCustom, 32, {}, m101010, row4},
      {"108-byte header without compression: masks unused", BmpBuilder().v4().bitsPerPixel(16).width(2).masks(0xF800, 0x07E0, 0x1F).pixels(row4).bytes(),
       pf15bit, 16, {}, m555, row4},
      {"124-byte header, 4 bpp", BmpBuilder().v5().bitsPerPixel(4).width(8).colours(Colours(16)).pixels(row4).bytes(), pf4bit, 4,
       Colours(16), none, row4},
      {"64-byte header", BmpBuilder().headerSize(64).width(1).pixels(row4).bytes(), pf24bit, 24, {}, none, {0x12, 0x34, 0x56, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap b = DecodeBmp(c.file);
    EXPECT_EQ(b.PixelFormat(), c.format);
    EXPECT_EQ(b.BitsPerPixel(), c.bitsPerPixel);
    EXPECT_EQ(b.Height(), 1);
    // A 24 bpp file may carry a colour table too, and it is kept; only a file without one gives
    // null.
    EXPECT_EQ(b.Palette() == nullptr, c.palette.empty());
    EXPECT_EQ(PaletteOf(b), c.palette);
    EXPECT_EQ(b.Masks().red, c.masks.red);
    EXPECT_EQ(b.Masks().green, c.masks.green);
    EXPECT_EQ(b.Masks().blue, c.masks.blue);
    EXPECT_EQ(RowBytes(b, 0), c.row0);
  }
}

TEST(BmpReader, RefusesBadFilesWithTheirMessage) {
  // The smallest 32-bit value has no positive counterpart, so a height of -2^31 cannot be turned
  // into a row count and is refused as invalid.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const Bytes pixel = {1, 2, 3, 0};
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  // The cases also fix the order of the checks. A 14-byte file with a wrong signature is invalid,
  // while a 14-byte file with the right one is a read error, so the signature is judged before the
  // header size is read. Sizes go just past the limit, 4 x (2^28 + 1) = 2^30 + 4 bytes, and up to
  // 2^64 - 2^34 + 4 bytes for the largest 32 bpp picture, which no longer fits a signed 64-bit
  // count.
  const Case cases[] = {
      {"1 byte", {'B'}, kStreamRead},
      {"13 bytes", BmpBuilder().truncateTo(13).bytes(), kStreamRead},
      {"14 bytes: no header size", BmpBuilder().truncateTo(14).bytes(), kStreamRead},
      {"not BM", BmpBuilder().magic("BA").pixels(pixel).bytes(), kInvalid},
      {"not BM, 14 bytes", BmpBuilder().magic("MB").truncateTo(14).bytes(), kInvalid},
      {"ends inside the information header", BmpBuilder().truncateTo(14 + 20).bytes(), kStreamRead},
      {"ends inside the core header", BmpBuilder().core().truncateTo(14 + 10).bytes(), kStreamRead},
      {"ends inside a 124-byte header", BmpBuilder().v5().truncateTo(14 + 100).bytes(), kStreamRead},
      {"header size 4 billion", BmpBuilder().headerSize(0xFFFFFFF0).pixels(pixel).bytes(), kStreamRead},
      {"header size 0", BmpBuilder().headerSize(0).pixels(pixel).bytes(), kInvalid},
      {"header size 16", BmpBuilder().headerSize(16).pixels(pixel).bytes(), kInvalid},
      {"header size 39", BmpBuilder().headerSize(39).pixels(pixel).bytes(), kInvalid},
      {"planes 0", BmpBuilder().planes(0).pixels(pixel).bytes(), kInvalid},
      {"planes 2", BmpBuilder().planes(2).pixels(pixel).bytes(), kInvalid},
      {"core header, planes 3", BmpBuilder().core().planes(3).pixels(pixel).bytes(), kInvalid},
      {"bit count 0", BmpBuilder().bitsPerPixel(0).pixels(pixel).bytes(), kInvalid},
      {"bit count 2", BmpBuilder().bitsPerPixel(2).colours(Colours(4)).pixels(pixel).bytes(), kInvalid},
      {"bit count 48", BmpBuilder().bitsPerPixel(48).pixels(Bytes(8)).bytes(), kInvalid},
      {"compression 4 (JPEG)", BmpBuilder().compression(4).pixels(pixel).bytes(), kInvalid},
      {"compression 5 (PNG)", BmpBuilder().compression(5).pixels(pixel).bytes(), kInvalid},
      {"compression 6", BmpBuilder().bitsPerPixel(32).compression(6).masks(1, 2, 3).pixels(pixel).bytes(), kInvalid},
      {"RLE8 at 4 bpp", BmpBuilder().bitsPerPixel(4).compression(1).colours(Colours(16)).pixels(pixel).bytes(), kInvalid},
      {"RLE4 at 8 bpp", BmpBuilder().bitsPerPixel(8).compression(2).colours(Colours(256)).pixels(pixel).bytes(), kInvalid},
      {"bit fields at 24 bpp", BmpBuilder().compression(3).masks(1, 2, 3).pixels(pixel).bytes(), kInvalid},
      {"bit fields at 8 bpp", BmpBuilder().bitsPerPixel(8).compression(3).masks(1, 2, 3).colours(Colours(256)).pixels(pixel).bytes(), kInvalid},
      {"bit fields after a 44-byte header", BmpBuilder().headerSize(44).bitsPerPixel(16).compression(3).pixels(pixel).bytes(), kInvalid},
      {"width 0", BmpBuilder().width(0).pixels(pixel).bytes(), kInvalid},
      {"width -1", BmpBuilder().width(-1).pixels(pixel).bytes(), kInvalid},
      {"height 0", BmpBuilder().height(0).pixels(pixel).bytes(), kInvalid},
      {"core header, width 0", BmpBuilder().core().width(0).pixels(pixel).bytes(), kInvalid},
      {"height -2^31", BmpBuilder().height(kMin).pixels(pixel).bytes(), kInvalid},
      {"ends inside the masks", BmpBuilder().bitsPerPixel(16).compression(3).masks(1, 2, 3).truncateTo(14 + 40 + 6).bytes(), kStreamRead},
      {"ends inside the colour table", BmpBuilder().bitsPerPixel(4).colours(Colours(15)).bytes(), kStreamRead},
      {"ends inside a core colour table", BmpBuilder().core().bitsPerPixel(8).colours(Colours(255)).truncateTo(14 + 12 + 3 * 255 + 1).bytes(),
       kStreamRead},
      {"biClrUsed 4 billion", BmpBuilder().bitsPerPixel(8).clrUsed(0xFFFFFFFF).colours(Colours(256)).pixels(pixel).bytes(), kStreamRead},
      {"24 bpp, biClrUsed 2^30", BmpBuilder().clrUsed(1u << 30).pixels(pixel).bytes(), kStreamRead},
      {"100000 x 100000", BmpBuilder().width(100000).height(100000).pixels(pixel).bytes(), kTooLarge},
      {"2^31-1 x 2^31-1 at 1 bpp", BmpBuilder().bitsPerPixel(1).width(kMax).height(kMax).colours(Colours(2)).bytes(), kTooLarge},
      {"2^31-1 x -(2^31-1), 32 bpp", BmpBuilder().bitsPerPixel(32).width(kMax).height(-kMax).bytes(), kTooLarge},
      {"2^31-1 x 1 at 32 bpp", BmpBuilder().bitsPerPixel(32).width(kMax).bytes(), kTooLarge},
      {"1 GiB + 4 bytes", BmpBuilder().bitsPerPixel(8).width(4).height((1 << 28) + 1).colours(Colours(256)).bytes(), kTooLarge},
      {"RLE8 65535 x 65535 in a few bytes", BmpBuilder().bitsPerPixel(8).compression(1).width(65535).height(65535).colours(Colours(256)).bytes(),
       kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the files themselves tiny, so a picture refused as too large is refused for the size
    // its header claims and not for the data it brings.
    EXPECT_LT(c.file.size(), 4200u);
    EXPECT_EQ(ErrorText([&] { DecodeBmp(c.file); }), c.message);
  }
}

// Zero bytes is a case of its own: it loads without an error, while a file of 1 byte is already a
// stream read error.
TEST(BmpReader, ReadsAnEmptyFileAsAnEmptyDevicePicture) {
  const TBitmap b = DecodeBmp({});
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  EXPECT_EQ(b.Palette(), nullptr);
}

// 0x50 is 0101 in its top four bits, so the pixels are white, black, white, black. A reader that
// put black first and flipped the bits to match would show the same picture but fail here, with
// 0xA0 in the row.
TEST(BmpReader, KeepsAWhiteFirstColourTableAndThePixelBits) {
  const TBitmap b = DecodeBmp(
      BmpBuilder().bitsPerPixel(1).width(4).colours({{255, 255, 255, 0}, {0, 0, 0, 0}}).pixels({0x50, 0, 0, 0}).bytes());
  EXPECT_EQ(PaletteOf(b), (TPaletteEntries{{255, 255, 255, 0}, {0, 0, 0, 0}}));
  EXPECT_EQ(RowBytes(b, 0), (Bytes{0x50, 0, 0, 0}));
}

TEST(BmpReader, ReadsTopRowFirstFilesAsTheSamePicture) {
  const Bytes top = {0x11, 0x12}, middle = {0x21, 0x22}, bottom = {0x31, 0x32};
  for (int bits : {4, 24}) {
    SCOPED_TRACE(bits);
    // Four pixels take 2 bytes at 4 bpp, padded to 4, and exactly 12 at 24 bpp, so one round has
    // padding and the other none.
    const std::size_t stride = bits == 4 ? 4 : 12;
    auto file = [&](int height, Bytes pixels) {
      return BmpBuilder().bitsPerPixel(static_cast<std::uint16_t>(bits)).width(4).height(height)
          .colours(bits == 4 ? Colours(16) : std::vector<tagPALETTEENTRY>{}).pixels(std::move(pixels)).bytes();
    };
    // The rows are listed in file order: bottom first for a positive height, top first for a
    // negative one.
    const TBitmap bottomUp = DecodeBmp(file(3, PackRows({bottom, middle, top}, stride)));
    const TBitmap topDown = DecodeBmp(file(-3, PackRows({top, middle, bottom}, stride)));
    Bytes expectedTop = top;
    expectedTop.resize(stride);
    // Pins one of the two pictures to known bytes; comparing them only with each other would miss
    // a mistake that both share.
    EXPECT_EQ(RowBytes(bottomUp, 0), expectedTop);
    EXPECT_EQ(topDown.Height(), 3);
    EXPECT_EQ(AllRows(topDown), AllRows(bottomUp));
  }
}

TEST(BmpReader, TakesThePixelArrayFromRightAfterTheColourTable) {
  // bfOffBits points past a 4-byte gap; the gap is read as the first row.
  BmpBuilder builder;
  // The array is 8 bytes for two rows of 4. Reading from right after the table uses the gap for
  // the bottom row, stored first, and the four real bytes for the top row.
  builder.bitsPerPixel(8).width(4).height(2).colours(Colours(256)).gap(4, 0x77).pixels({1, 2, 3, 4});
  const TBitmap b = DecodeBmp(builder.bytes());
  EXPECT_EQ(RowBytes(b, 1), (Bytes{0x77, 0x77, 0x77, 0x77}));
  EXPECT_EQ(RowBytes(b, 0), (Bytes{1, 2, 3, 4}));
}

TEST(BmpReader, ZeroFillsAShortPixelArray) {
  struct Case {
    const char* name;
    BmpBuilder file;
    std::vector<Bytes> rows;  // top first
  };
  const Bytes sixRows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  // At 24 bpp and 2 pixels wide a row takes 8 bytes, so 13 bytes fill the bottom row, give the
  // middle one 9 to 13 and leave the top one 0; the 7 and 8 in the bottom row are padding and are
  // cleared. With bit fields, a biSizeImage of 6 ends the data early: the top row gets 5, 6 and
  // then zeros, although the file goes on with 7, 8. Without compression the same field has no
  // effect.
  const Case cases[] = {
      {"ends in the middle row", BmpBuilder().width(2).height(3).pixels({sixRows.begin(), sixRows.begin() + 13}),
       {{0, 0, 0, 0, 0, 0, 0, 0}, {9, 10, 11, 12, 13, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}}},
      {"top row first, ends in the first row", BmpBuilder().width(2).height(-3).pixels({1, 2, 3}),
       {{1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}},
      {"no pixels at all", BmpBuilder().width(2).height(1), {{0, 0, 0, 0, 0, 0, 0, 0}}},
      {"bit fields: biSizeImage shorter than the rows",
       BmpBuilder().bitsPerPixel(16).compression(3).masks(0xF800, 0x07E0, 0x1F).width(2).height(2).sizeImage(6).pixels({1, 2, 3, 4, 5, 6, 7, 8}),
       {{5, 6, 0, 0}, {1, 2, 3, 4}}},
      {"uncompressed: biSizeImage ignored", BmpBuilder().bitsPerPixel(16).width(2).height(2).sizeImage(2).pixels({1, 2, 3, 4, 5, 6, 7, 8}),
       {{5, 6, 7, 8}, {1, 2, 3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllRows(DecodeBmp(c.file.bytes())), c.rows);
  }
}

TEST(BmpReader, ClearsThePaddingOfEveryRow) {
  struct Case {
    const char* name;
    BmpBuilder file;
    Bytes row;
  };
  // Longer than the single 4-byte row of each case, so the padding is set to ones in the file,
  // except in the case that is cut before it. At 4 bpp, 3 pixels use 12 bits, and FF FF FF FF has
  // to come back as FF F0 00 00.
  const Bytes ones(8, 0xFF);
  const Case cases[] = {
      {"1 bpp, 9 wide", BmpBuilder().bitsPerPixel(1).width(9).colours(Colours(2)).pixels(ones), {0xFF, 0x80, 0, 0}},
      {"1 bpp, 32 wide: no padding", BmpBuilder().bitsPerPixel(1).width(32).colours(Colours(2)).pixels(ones), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"4 bpp, 3 wide", BmpBuilder().bitsPerPixel(4).width(3).colours(Colours(16)).pixels(ones), {0xFF, 0xF0, 0, 0}},
      {"8 bpp, 2 wide", BmpBuilder().bitsPerPixel(8).width(2).colours(Colours(256)).pixels(ones), {0xFF, 0xFF, 0, 0}},
      {"16 bpp, 1 wide", BmpBuilder().bitsPerPixel(16).width(1).pixels(ones), {0xFF, 0xFF, 0, 0}},
      {"24 bpp, 1 wide", BmpBuilder().width(1).pixels(ones), {0xFF, 0xFF, 0xFF, 0}},
      {"24 bpp, 1 wide, cut inside the padding", BmpBuilder().width(1).pixels({0xFF, 0xFF, 0xFF}), {0xFF, 0xFF, 0xFF, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RowBytes(DecodeBmp(c.file.bytes()), 0), c.row);
  }
}

// Small valid files of every kind, for the damage tests.
struct Seed {
  const char* name;
  BmpBuilder file;
  // Has to agree with the sign of the height given to the builder, because RowsCutAfter finds a
  // row's place in the file from it.
  bool topRowFirst = false;
};

std::vector<Seed> SeedFiles() {
  // 16 bytes are four rows of 4, the size of the pixel array of every uncompressed seed below. A
  // seed with another row size or height would need its own bytes, since the truncation test
  // expects the whole file to hold the whole picture.
  const Bytes pixels = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};
  // The codes fill the first stored row with 1 1 1 2 3 4, then the end of line and the delta skip
  // to column 1 of the third, where two pixels of 5 are drawn. The second stored row is never
  // touched and stays 0.
  const Bytes rle8 = RleStream().run(3, 1).absolute(3, {2, 3, 4}).endOfLine().delta(1, 1).run(2, 5).endOfPicture().bytes();
  // This stream has no end-of-picture code, so it ends with the data. It also draws index 6, for
  // which the table of 6 colours has no entry, so rendering meets such an index even in the
  // undamaged file.
  const Bytes rle4 = RleStream().run(3, 0x12).absolute(5, {0x34, 0x56, 0x70}).endOfLine().delta(1, 1).run(2, 0x55).bytes();
  return {
      {"1 bpp", BmpBuilder().bitsPerPixel(1).width(9).height(4).colours(Colours(2)).pixels(pixels)},
      {"4 bpp, 5 colours", BmpBuilder().bitsPerPixel(4).width(5).height(-4).clrUsed(5).colours(Colours(5)).pixels(pixels), true},
      {"8 bpp", BmpBuilder().bitsPerPixel(8).width(3).height(4).colours(Colours(256)).pixels(pixels)},
      {"24 bpp", BmpBuilder().width(1).height(4).pixels(pixels)},
      {"core 4 bpp", BmpBuilder().core().bitsPerPixel(4).width(7).height(4).colours(Colours(16)).pixels(pixels)},
      {"v5 bit fields", BmpBuilder().v5().bitsPerPixel(16).compression(3).masks(0xF800, 0x7E0, 0x1F).width(2).height(4).pixels(pixels)},
      {"40-byte bit fields", BmpBuilder().bitsPerPixel(32).compression(3).masks(0xFF, 0xFF00, 0xFF0000).width(1).height(4).pixels(pixels)},
      {"RLE8", BmpBuilder().bitsPerPixel(8).compression(1).width(6).height(3).sizeImage(static_cast<std::uint32_t>(rle8.size()))
                   .colours(Colours(256)).pixels(rle8)},
      {"RLE4", BmpBuilder().bitsPerPixel(4).compression(2).width(7).height(3).sizeImage(static_cast<std::uint32_t>(rle4.size()))
                   .clrUsed(6).colours(Colours(6)).pixels(rle4)},
  };
}

// Every row of every loaded picture can be shown.
void RenderAll(const TBitmap& b) {
  // Room for exactly one row, used again for each; a picture of width 0 gives an empty buffer.
  std::vector<std::uint32_t> out(static_cast<std::size_t>(b.Width()));
  for (int y = 0; y < b.Height(); ++y) RenderRowRgb32(b, y, out.data());
}

// Every bit of every row past the picture's width is 0, whatever the file held there.
void ExpectZeroPadding(const TBitmap& b) {
  if (b.Width() == 0) return;
  // Counted in bits, because a row can end inside a byte: 9 pixels at 1 bpp use 9 bits, so bits 9
  // to 31 of the 4-byte row have to be 0.
  const std::size_t usedBits = static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.BitsPerPixel());
  for (int y = 0; y < b.Height(); ++y) {
    const Bytes row = RowBytes(b, y);
    for (std::size_t bit = usedBits; bit < 8 * row.size(); ++bit) {
      // The leftmost pixel is in the highest bit of a byte, so bit 9 is found in byte 1 after a
      // shift by 6.
      if ((row[bit / 8] >> (7 - bit % 8) & 1) != 0) {
        ADD_FAILURE() << "row " << y << ": bit " << bit << " is set, past the width of " << b.Width() << " pixels";
        // One report a picture is enough; a damaged row could otherwise fail once for every bit.
        return;
      }
    }
  }
}

// The rows of a file cut `kept` bytes into its uncompressed pixel array: the bytes of the whole
// file's picture where the cut file still holds them, 0 after.
std::vector<Bytes> RowsCutAfter(const TBitmap& full, std::size_t kept, bool topRowFirst) {
  std::vector<Bytes> rows = AllRows(full);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const std::size_t stored = topRowFirst ? y : rows.size() - 1 - y;  // its place in the file
    for (std::size_t i = 0; i < rows[y].size(); ++i) {
      // Compares the byte's offset in the pixel array with the cut. With four rows of 4 bytes
      // stored bottom first and 6 bytes kept, row 3 stays whole, row 2 keeps its first two bytes,
      // and rows 1 and 0 become 0.
      if (stored * rows[y].size() + i >= kept) rows[y][i] = 0;
    }
  }
  return rows;
}

TEST(BmpReader, ReadsEveryTruncationAsAnErrorOrAZeroFilledPicture) {
  for (const auto& [name, builder, topRowFirst] : SeedFiles()) {
    SCOPED_TRACE(name);
    const Bytes whole = builder.bytes();
    // The builder's offset is counted from the end of the 14-byte file header.
    const std::size_t pixelOffset = 14 + builder.pixelOffset();
    const TBitmap full = DecodeBmp(whole);
    // Run-length files are the seeds that load as pfDevice. Their bytes are codes, so a cut cannot
    // be mapped to places in the rows and they get a looser check.
    const bool runLength = full.PixelFormat() == pfDevice;
    // Starts at 1 because an empty file is no error, as its own test shows. The last round is the
    // uncut file.
    for (std::size_t n = 1; n <= whole.size(); ++n) {
      SCOPED_TRACE(n);
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      // A cut before the pixels hits a header, the masks or the colour table, and each of these
      // has to be complete. A cut exactly at the offset already loads, as a picture of zeros.
      if (n < pixelOffset) {
        EXPECT_EQ(ErrorText([&] { DecodeBmp(cut); }), kStreamRead);
        continue;
      }
      const TBitmap b = DecodeBmp(cut);
      EXPECT_EQ(b.Width(), full.Width());
      EXPECT_EQ(b.Height(), full.Height());
      EXPECT_EQ(b.PixelFormat(), full.PixelFormat());
      EXPECT_EQ(PaletteOf(b), PaletteOf(full));
      ExpectZeroPadding(b);
      if (!runLength) {
        EXPECT_EQ(AllRows(b), RowsCutAfter(full, n - pixelOffset, topRowFirst));
      } else {
        // The codes before the cut draw what they draw in the whole file; the rest stays 0.
        for (int y = 0; y < b.Height(); ++y) {
          for (int x = 0; x < b.Width(); ++x) {
            const std::uint32_t pixel = PixelAt(b, x, y);
            // A pixel may differ from the whole picture only by being 0, that is, not yet drawn.
            // Any other value would mean that the cut changed the meaning of an earlier code.
            if (pixel != PixelAt(full, x, y)) {
              ASSERT_EQ(pixel, 0u) << "pixel " << x << ", " << y;
            }
          }
        }
      }
      RenderAll(b);
    }
  }
}

TEST(BmpReader, SurvivesRandomDamage) {
  // The fixed seed makes each run damage the files in the same way, so a failure can be repeated;
  // the traces name the seed file.
  std::mt19937 random(20240601);
  int loaded = 0;
  for (const Seed& s : SeedFiles()) {
    SCOPED_TRACE(s.name);
    const Bytes seed = s.file.bytes();
    for (int round = 0; round < 200; ++round) {
      Bytes file = seed;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        // Drawn against the current size, as an earlier change may have cut the file. A cut keeps
        // at least one byte, so the remainder is never taken by zero.
        const std::size_t at = random() % file.size();
        switch (random() % 3) {
          case 0: file[at] = static_cast<std::uint8_t>(random()); break;
          case 1: file[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
          // Ends the file right after the chosen byte; if that is the last one, nothing changes.
          default: file.resize(at + 1); break;
        }
      }
      // Only EImageError counts as a refusal. Any other exception leaves the loop and fails the
      // test.
      try {
        const TBitmap b = DecodeBmp(file);
        // A damaged width or height can still load as a huge picture, and the padding check goes
        // bit by bit, so only pictures of up to 65536 pixels are checked in full. The product is
        // taken in 64 bits, where two ints cannot overflow it.
        if (static_cast<std::uint64_t>(b.Width()) * static_cast<std::uint64_t>(b.Height()) <= (1u << 16)) {
          ExpectZeroPadding(b);
          RenderAll(b);
        }
        ++loaded;
      } catch (const EImageError&) {
      }
    }
  }
  // Guards against a test that checks nothing: if all 1800 files, 9 seeds by 200 rounds, were
  // refused, the checks on loaded pictures would never have run.
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace tarnwick
