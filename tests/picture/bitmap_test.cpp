// The raster model: new bitmaps, format changes, rows, palettes and copies.
#include "picture/bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp_io.h"
#include "picture/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/error_text.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// A 2 x 1 one-bit picture whose colour table lists white before black; pixel 0 white, 1 black.
TBitmap WhiteFirstPicture() {
  // The byte 0x40 is 01 in its two highest bits: pixel 0 has index 0, which is white in this
  // table, and pixel 1 has index 1, black. This is the reverse of the default table's order, so
  // the tests can tell when a table was replaced by the default.
  return DecodeBmp(BmpBuilder()
                       .bitsPerPixel(1)
                       .width(2)
                       .colours({{255, 255, 255, 0}, {0, 0, 0, 0}})
                       .pixels({0x40, 0, 0, 0})
                       .bytes());
}

TEST(Bitmap, NewBitmapIsEmptyDevice) {
  TBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  EXPECT_EQ(b.Palette(), nullptr);
  // With no rows, even index 0 is out of range.
  EXPECT_THROW(b.ScanLine(0), EImageError);
}

TEST(Bitmap, NewPicturesAreWhiteWithZeroPadding) {
  struct Case {
    const char* name;
    TPixelFormat format;
    int width;
    bool sizedBeforeFormat;  // sized while still pfDevice, then given its format
    Bytes row;
  };
  // White is the highest index of the format, so the used bits are ones and the padding is zero.
  // Ten pixels at 1 bpp give FF and the top two bits of C0; 33 pixels spill one bit into a second
  // group of 32, which makes the row 8 bytes long. At 4 bpp three pixels fill a byte and the high
  // half of the next.
  const Case cases[] = {
      {"1 bpp, 10 wide", pf1bit, 10, false, {0xFF, 0xC0, 0, 0}},
      {"1 bpp, 1 wide", pf1bit, 1, false, {0x80, 0, 0, 0}},
      {"1 bpp, 33 wide", pf1bit, 33, false, {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}},
      {"4 bpp, 3 wide", pf4bit, 3, false, {0xFF, 0xF0, 0, 0}},
      {"4 bpp, 1 wide", pf4bit, 1, false, {0xF0, 0, 0, 0}},
      {"24 bpp, 1 wide", pf24bit, 1, false, {0xFF, 0xFF, 0xFF, 0}},
      {"24 bpp, 2 wide", pf24bit, 2, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {"1 bpp, sized first", pf1bit, 10, true, {0xFF, 0xC0, 0, 0}},
      {"4 bpp, sized first", pf4bit, 3, true, {0xFF, 0xF0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    // Both orders must end in the same rows. Sizing first makes the later format change lay out
    // the rows anew, while NewPicture supplies a bitmap that has its format and size.
    if (c.sizedBeforeFormat) {
      b.SetSize(c.width, 3);
      b.SetPixelFormat(c.format);
    } else {
      b = NewPicture(c.format, c.width, 3);
    }
    EXPECT_EQ(b.Stride(), c.row.size());
    for (int y = 0; y < 3; ++y) EXPECT_EQ(RowBytes(b, y), c.row);
  }
}

TEST(Bitmap, FormatSetWhileEmptyAppliesWhenSized) {
  TBitmap b;
  b.SetPixelFormat(pf4bit);
  EXPECT_EQ(b.PixelFormat(), pf4bit);
  ASSERT_NE(b.Palette(), nullptr);
  EXPECT_EQ(*b.Palette(), SystemPalette16());
  // Width alone makes no rows, but the format and its table chosen earlier must survive until the
  // height arrives.
  b.SetWidth(5);
  EXPECT_THROW(b.ScanLine(0), EImageError);  // no pixels until both sizes are set
  b.SetHeight(2);
  // Five pixels of 4 bits are 20 bits, which round up to 32 bits, or 4 bytes.
  EXPECT_EQ(b.Stride(), 4u);
  EXPECT_EQ(*b.Palette(), SystemPalette16());

  b.SetPixelFormat(pf1bit);  // an all-white bitmap stays white
  EXPECT_EQ(*b.Palette(), DefaultPalette2());
  // Five one bits from the top make 0xF8; the other 27 bits of the row are padding.
  EXPECT_EQ(RowBytes(b, 1), (Bytes{0xF8, 0, 0, 0}));

  // Clearing the first eight pixel bits turns the five pixels of row 0 black. If the change of
  // format converted pixels instead of starting afresh, the row checked below would not be white.
  b.ScanLine(0)[0] = 0x00;
  b.SetPixelFormat(pf24bit);  // a new format starts white again
  EXPECT_EQ(b.Palette(), nullptr);
  // Five pixels of 3 bytes take 15 bytes, so the sixteenth is padding and must be zero.
  Bytes white(16, 0xFF);
  white[15] = 0;
  EXPECT_EQ(RowBytes(b, 0), white);
}

TEST(Bitmap, SettingTheSameFormatChangesNothing) {
  // A loaded picture with white at index 0 shows whether the call puts back the default table,
  // which has white at index 1.
  TBitmap loaded = WhiteFirstPicture();
  const auto rows = AllRows(loaded);
  loaded.SetPixelFormat(pf1bit);
  EXPECT_EQ((*loaded.Palette())[0], (tagPALETTEENTRY{255, 255, 255, 0}));
  EXPECT_EQ(AllRows(loaded), rows);

  TBitmap drawn = NewPicture(pf4bit, 3, 1);
  // 0x12 sets the first two pixels to indexes 1 and 2, and the third keeps its white F. Setting
  // pf4bit again must not start the rows afresh, as a change of format does.
  drawn.ScanLine(0)[0] = 0x12;
  drawn.SetPixelFormat(pf4bit);
  EXPECT_EQ(RowBytes(drawn, 0), (Bytes{0x12, 0xF0, 0, 0}));
}

TEST(Bitmap, AssignDropsTheEarlierFormat) {
  TBitmap b;
  b.SetPixelFormat(pf1bit);
  // The bitmap had a 1 bpp table from its earlier format; the assigned 24 bpp picture has none, so
  // a table left behind would show as a non-null Palette.
  b.Assign(NewPicture(pf24bit, 2, 2));
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.Palette(), nullptr);
  EXPECT_EQ(b.Width(), 2);
}

TEST(Bitmap, ScanLineOutsideTheRowsFails) {
  // Row 0 lies inside the height of 5, yet without a width there are no pixel bytes to point to,
  // so a check of y against Height alone would not be enough.
  TBitmap noWidth;
  noWidth.SetHeight(5);
  struct Case {
    const char* name;
    TBitmap bitmap;
    int y;
  };
  const Case cases[] = {
      {"empty bitmap", TBitmap(), 0},
      {"row -1", NewPicture(pf24bit, 2, 3), -1},
      {"row Height", NewPicture(pf24bit, 2, 3), 3},
      {"height but no width", noWidth, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b = c.bitmap;
    EXPECT_EQ(ErrorText([&] { b.ScanLine(c.y); }), "Scan line index out of range");
    // std::as_const selects the const overload, which must make the same range check as the
    // writable one above.
    EXPECT_EQ(ErrorText([&] { std::as_const(b).ScanLine(c.y); }), "Scan line index out of range");
  }
}

// The one guard of the conversions and the writers: a depth only for a supported format whose
// rows are held with its own number of bits a pixel.
TEST(HeldDepth, OnlyASupportedFormatHeldInItsOwnBits) {
  struct Case {
    TPixelFormat format;
    int bits;
    std::optional<Depth> expected;
  };
  // The first row pairs supported formats with their own bits. The second gives them another
  // depth, and the third has unsupported formats; in both of those the result is no depth, even
  // where 8 or 32 bits match the format's name.
  const Case cases[] = {
      {pf1bit, 1, Depth::One},   {pf4bit, 4, Depth::Four}, {pf24bit, 24, Depth::TwentyFour},
      {pf1bit, 4, std::nullopt}, {pf4bit, 8, std::nullopt}, {pf24bit, 32, std::nullopt},
      {pf8bit, 8, std::nullopt}, {pf32bit, 32, std::nullopt}, {pfDevice, 24, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " held in " + std::to_string(c.bits) + " bits");
    EXPECT_EQ(HeldDepth(c.format, c.bits), c.expected);
    EXPECT_EQ(DepthOfFormat(c.format).has_value(), IsSupportedFormat(c.format));
  }
  // The overload for a bitmap takes format and bits from the picture itself. The four bytes are
  // one 24 bpp pixel and a byte of padding.
  EXPECT_EQ(HeldDepth(DecodeBmp(BmpBuilder().pixels({0, 0, 0, 0}).bytes())), Depth::TwentyFour);
}

TEST(NearestPaletteIndex, TakesAColoursOwnEntryOrTheNearestTheLowestOnATie) {
  // This loop also needs the 16 colours to be distinct: a repeated colour would return its lower
  // index and fail at the higher one.
  for (int i = 0; i < 16; ++i) {
    const tagPALETTEENTRY& e = SystemPalette16()[static_cast<std::size_t>(i)];
    EXPECT_EQ(NearestPaletteIndex(SystemPalette16(), e.peRed, e.peGreen, e.peBlue), i) << "entry " << i;
  }
  struct Case {
    const char* name;
    std::uint8_t r, g, b;
    int index;
  };
  // In the last case blue 64 is equally far, 64 steps, from black's 0 and navy's 128. The search
  // must then keep the earlier entry, so a later one replaces it only when strictly nearer.
  const Case cases[] = {
      {"light grey to silver", 200, 200, 200, 8},
      {"dark red to maroon", 100, 0, 0, 1},
      {"near white to white", 250, 250, 250, 15},
      {"halfway black-navy: the lower index", 0, 0, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NearestPaletteIndex(SystemPalette16(), c.r, c.g, c.b), c.index);
  }
  // A palette listing white first gives white index 0; an empty one gives 0.
  EXPECT_EQ(NearestPaletteIndex(*WhiteFirstPicture().Palette(), 255, 255, 255), 0);
  EXPECT_EQ(NearestPaletteIndex(*WhiteFirstPicture().Palette(), 0, 0, 0), 1);
  // An empty palette has no entry 0 either, so a caller must not use the result as an index
  // without checking the size.
  EXPECT_EQ(NearestPaletteIndex({}, 1, 2, 3), 0);
}

TEST(GetPaletteEntries, CopiesAtMostTheAskedEntriesAndNothingBeyond) {
  std::vector<tagPALETTEENTRY> table(256);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Red rises while green falls, and the fourth byte differs from zero for most entries, so a
    // shifted entry, swapped channels or a dropped flags byte would show in the comparison.
    table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7, static_cast<std::uint8_t>(i / 2)};
  }
  const Bytes onePixel = {0, 0, 0, 0};
  struct Case {
    const char* name;
    TBitmap picture;
    unsigned expected;
  };
  const Case cases[] = {
      {"8 bpp, 256 entries", DecodeBmp(BmpBuilder().bitsPerPixel(8).colours(table).pixels(onePixel).bytes()), 255},
      {"4 bpp, biClrUsed 8",
       DecodeBmp(BmpBuilder().bitsPerPixel(4).clrUsed(8).colours({table.begin(), table.begin() + 8}).pixels(onePixel).bytes()),
       8},
      {"24 bpp without colour table", DecodeBmp(BmpBuilder().pixels(onePixel).bytes()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMaxLogPalette record{};
    // The nines mark slots the call has not written. Comparing them afterwards shows a write past
    // the returned count.
    record.palPalEntry.fill({9, 9, 9, 9});
    // The request is for 255 entries of a table of 256, so even the full table must leave slot 255
    // at its nines. With biClrUsed 8 the call returns 8 and slots 8 to 255 stay as they were.
    const unsigned n = GetPaletteEntries(c.picture.Palette(), 0, 255, &record.palPalEntry[0]);
    EXPECT_EQ(n, c.expected);
    for (unsigned i = 0; i < 256; ++i) {
      const tagPALETTEENTRY expected = i < n ? table[i] : tagPALETTEENTRY{9, 9, 9, 9};
      ASSERT_EQ(record.palPalEntry[i], expected) << "entry " << i;
    }
  }
}

// The in-place view reads the same entries GetPaletteEntries copies, from the table itself.
TEST(Palette, ReadsTheTableInPlaceAndCapsWhatItIsAskedFor) {
  // The view points into this picture's table, so the picture must outlive it and keep that table.
  const TBitmap picture = WhiteFirstPicture();
  const Palette table(picture.Palette());
  ASSERT_EQ(table.size(), picture.Palette()->size());
  // Comparing addresses rather than colours proves that nothing was copied.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(&table.ColourOf(i), &(*picture.Palette())[i]);
  EXPECT_EQ(table.First(1).size(), 1u);
  // The table has two entries, so asking for 255 gives two. First caps the count and does not
  // fail.
  EXPECT_EQ(table.First(255).size(), table.size());
  const Palette none(nullptr);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.First(255).empty());
}

// The one rule for an index the table does not hold: black, past a short table's end and without
// a table; a longer table gives its first entries, flags and all.
TEST(IndexColours, GivesTheTablesEntriesAndBlackPastItsEnd) {
  const tagPALETTEENTRY black{0, 0, 0, 0};
  // The first entry has a flags value of 4, which must come through unchanged, while the black
  // used as filler has flags 0.
  const TPaletteEntries table = {{1, 2, 3, 4}, {250, 251, 252, 0}, {9, 8, 7, 0}};
  struct Case {
    const char* name;
    const TPaletteEntries* palette;
    std::size_t count;
    TPaletteEntries expected;
  };
  const Case cases[] = {
      {"a short table", &table, 5, {table[0], table[1], table[2], black, black}},
      {"a longer table", &table, 2, {table[0], table[1]}},
      {"no table", nullptr, 3, {black, black, black}},
      {"no index", &table, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndexColours(c.palette, c.count), c.expected);
  }
}

TEST(Bitmap, CopiesAreIndependent) {
  TBitmap original = NewPicture(pf4bit, 3, 2);
  TBitmap copy;
  copy.Assign(original);
  // Written through the copy, then checked on the original; further down the original is written
  // and the copy checked. Both directions matter, since rows shared between bitmaps could leak a
  // change either way.
  copy.ScanLine(0)[0] = 0x12;
  EXPECT_EQ(RowBytes(original, 0), (Bytes{0xFF, 0xF0, 0, 0}));

  TBitmap second = original;
  original.ScanLine(1)[1] = 0x00;
  EXPECT_EQ(RowBytes(second, 1), (Bytes{0xFF, 0xF0, 0, 0}));
  EXPECT_EQ(RowBytes(original, 1), (Bytes{0xFF, 0x00, 0, 0}));
  EXPECT_EQ(RowBytes(copy, 0), (Bytes{0x12, 0xF0, 0, 0}));

  TBitmap resized = second;
  resized.SetSize(1, 1);
  EXPECT_EQ(second.Width(), 3);
  EXPECT_EQ(RowBytes(second, 1), (Bytes{0xFF, 0xF0, 0, 0}));

  TBitmap loaded = WhiteFirstPicture();
  TBitmap loadedCopy = loaded;
  // The colour table needs the same independence as the rows: if the two shared it, index 0 of the
  // loaded picture would turn from white to black.
  loadedCopy.SetPaletteEntries(DefaultPalette2());
  EXPECT_EQ((*loaded.Palette())[0], (tagPALETTEENTRY{255, 255, 255, 0}));
}

TEST(Bitmap, LargePicturesAreWhiteAndCopiedIndependently) {
  // 1200 x 1000 at 24 bpp: 3.6 MB of rows, a block of its own.
  TBitmap big = NewPicture(pf24bit, 1200, 1000);
  // 1200 pixels of 3 bytes are 3600, a multiple of 4, so there is no padding and the whole stride
  // is 0xFF.
  const Bytes white(big.Stride(), 0xFF);
  EXPECT_EQ(RowBytes(big, 0), white);
  EXPECT_EQ(RowBytes(big, 999), white);
  TBitmap copy = big;
  // 3 * 1199 = 3597 is the first byte of the last pixel in the last row, near the very end of the
  // block, so a copy that stopped early would be noticed here.
  copy.ScanLine(999)[3 * 1199] = 0;
  EXPECT_EQ(RowBytes(big, 999), white);
  EXPECT_EQ(copy.ScanLine(999)[3 * 1199], 0);
  big.SetPixelFormat(pf4bit);
  // 1200 pixels at 4 bpp are 600 bytes, again without padding. Row 500 lies in the middle, so the
  // new format must fill the rows between the ends too.
  EXPECT_EQ(RowBytes(big, 500), Bytes(600, 0xFF));
}

}  // namespace
}  // namespace tarnwick
