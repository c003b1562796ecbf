// The raster model: new bitmaps, format changes, rows, the canvas, palettes, copies, pictures.
#include "image/bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "image/bmp_io.h"
#include "image/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/picture_compare.h"

namespace tarnwick {
namespace {

using testing::AllRows;
using testing::BmpBuilder;
using testing::ErrorText;
using testing::Bytes;
using testing::RowBytes;

// Checks that a bitmap's format, size, rows and palette stay in step. Small bitmaps come from
// NewBitmap or from decoding built BMP bytes, are changed through the setters, ScanLine or Canvas,
// and are then compared as raw row bytes. The expected rows include the padding up to a multiple
// of four bytes, so a wrong stride fails as well as a wrong pixel. NewBitmap sets the format
// before either size; the opposite order is tested separately.
TBitmap NewBitmap(TPixelFormat format, int width, int height) {
  TBitmap b;
  b.SetPixelFormat(format);
  b.SetWidth(width);
  b.SetHeight(height);
  return b;
}

// A 2 x 1 one-bit picture whose colour table lists white before black; pixel 0 white, 1 black.
TBitmap WhiteFirstPicture() {
  // 0x40 is binary 01000000: pixel 0 has index 0, white here, and pixel 1 has index 1, black. The
  // default two-colour palette has these the other way round, so code that confuses an index with
  // a colour shows up.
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
  // Rows are filled by pixel, not by whole byte: ten 1 bpp pixels set ten bits, 0xFF 0xC0, and the
  // six spare bits stay 0 like the two padding bytes. 33 pixels need five bytes, which round up to
  // a stride of 8.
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
    if (c.sizedBeforeFormat) {
      b.SetSize(c.width, 3);
      b.SetPixelFormat(c.format);
    } else {
      b = NewBitmap(c.format, c.width, 3);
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
  b.SetWidth(5);
  EXPECT_THROW(b.ScanLine(0), EImageError);  // no pixels until both sizes are set
  b.SetHeight(2);
  // Five pixels at 4 bits need two and a half bytes, so three, padded to 4.
  EXPECT_EQ(b.Stride(), 4u);
  EXPECT_EQ(*b.Palette(), SystemPalette16());

  // White is index 15 in the old palette and 1 in the new, so pixels must be converted by colour.
  // Five set bits give 0xF8.
  b.SetPixelFormat(pf1bit);  // an all-white bitmap stays white
  EXPECT_EQ(*b.Palette(), DefaultPalette2());
  EXPECT_EQ(RowBytes(b, 1), (Bytes{0xF8, 0, 0, 0}));

  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.Palette(), nullptr);
  Bytes white(16, 0xFF);
  // Five pixels take 15 bytes of the 16-byte stride; the last one is padding.
  white[15] = 0;
  EXPECT_EQ(RowBytes(b, 0), white);
}

TEST(Bitmap, SettingTheSameFormatChangesNothing) {
  TBitmap loaded = WhiteFirstPicture();
  const auto rows = AllRows(loaded);
  // A format change that ran anyway would bring in the default palette and lose the loaded
  // white-first order.
  loaded.SetPixelFormat(pf1bit);
  EXPECT_EQ((*loaded.Palette())[0], (tagPALETTEENTRY{255, 255, 255, 0}));
  EXPECT_EQ(AllRows(loaded), rows);

  TBitmap drawn = NewBitmap(pf4bit, 3, 1);
  // One byte holds two pixels: 0 and 1 become indices 1 and 2, while pixel 2 keeps its white 15 in
  // the next byte's high half.
  drawn.ScanLine(0)[0] = 0x12;
  drawn.SetPixelFormat(pf4bit);
  EXPECT_EQ(RowBytes(drawn, 0), (Bytes{0x12, 0xF0, 0, 0}));
}

TEST(Bitmap, AssignDropsTheEarlierFormat) {
  TBitmap b;
  b.SetPixelFormat(pf1bit);
  b.Assign(NewBitmap(pf24bit, 2, 2));
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.Palette(), nullptr);
  EXPECT_EQ(b.Width(), 2);
}

TEST(Bitmap, ScanLineOutsideTheRowsFails) {
  TBitmap noWidth;
  // Row 0 is below this height, but without a width there are no pixels to point at, so a check
  // against the height alone would not do.
  noWidth.SetHeight(5);
  struct Case {
    const char* name;
    TBitmap bitmap;
    int y;
  };
  const Case cases[] = {
      {"empty bitmap", TBitmap(), 0},
      {"row -1", NewBitmap(pf24bit, 2, 3), -1},
      {"row Height", NewBitmap(pf24bit, 2, 3), 3},
      {"height but no width", noWidth, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, and the writable ScanLine needs a bitmap that is not; the const
    // overload is checked separately and must fail alike.
    TBitmap b = c.bitmap;
    EXPECT_EQ(ErrorText([&] { b.ScanLine(c.y); }), "Scan line index out of range");
    EXPECT_EQ(ErrorText([&] { std::as_const(b).ScanLine(c.y); }), "Scan line index out of range");
  }
}

// The index stored at (x, 0) of a 1 or 4 bpp bitmap.
unsigned IndexAt(const TBitmap& b, int x) {
  const std::uint8_t* row = b.ScanLine(0);
  // The leftmost pixel is the highest bit: x = 9 is in byte 1, shifted down by 6. At 4 bpp an even
  // x is the high half of its byte.
  if (b.BitsPerPixel() == 1) return (row[x / 8] >> (7 - x % 8)) & 1u;
  return x % 2 ? row[x / 2] & 0x0Fu : row[x / 2] >> 4;
}

TEST(Canvas, StoresEveryPaletteColourAsItsOwnEntry) {
  TBitmap b16 = NewBitmap(pf4bit, 16, 1);
  for (int i = 0; i < 16; ++i) {
    const tagPALETTEENTRY& e = SystemPalette16()[static_cast<std::size_t>(i)];
    b16.Canvas().SetPixel(i, 0, RGBColor(e.peRed, e.peGreen, e.peBlue));
  }
  // Equal distances go to the lower index, so this also needs all 16 colours to differ.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(IndexAt(b16, i), static_cast<unsigned>(i)) << "entry " << i;

  TBitmap b2 = NewBitmap(pf1bit, 2, 1);
  // The new row is white, index 1, so storing black has to clear a bit.
  b2.Canvas().SetPixel(0, 0, 0x000000);
  b2.Canvas().SetPixel(1, 0, 0xFFFFFF);
  EXPECT_EQ(IndexAt(b2, 0), 0u);
  EXPECT_EQ(IndexAt(b2, 1), 1u);
}

TEST(Canvas, StoresOtherColoursAsTheNearestEntry) {
  struct Case {
    const char* name;
    TColor colour;
    unsigned index;
  };
  // In the tie, blue 64 is as far from black's 0 as from navy's 128.
  const Case cases[] = {
      {"light grey to silver", RGBColor(200, 200, 200), 8},
      {"dark red to maroon", RGBColor(100, 0, 0), 1},
      {"near white to white", RGBColor(250, 250, 250), 15},
      {"halfway black-navy: the lower index", RGBColor(0, 0, 64), 0},
      {"high byte ignored: white", 0xFFFFFFFF, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b = NewBitmap(pf4bit, 2, 1);
    b.Canvas().SetPixel(1, 0, c.colour);
    EXPECT_EQ(IndexAt(b, 1), c.index);
  }
}

TEST(Canvas, WhiteOnAWhiteFirstPaletteStoresBitZero) {
  TBitmap b = WhiteFirstPicture();
  // The row starts as 0x40. White is index 0 and clears pixel 1's bit, then black is index 1 and
  // sets pixel 0's, which gives 0x80.
  b.Canvas().SetPixel(1, 0, 0xFFFFFF);
  b.Canvas().SetPixel(0, 0, 0x000000);
  EXPECT_EQ(RowBytes(b, 0), (Bytes{0x80, 0, 0, 0}));
  EXPECT_EQ((*b.Palette())[0], (tagPALETTEENTRY{255, 255, 255, 0}));  // the palette never changes
}

TEST(Canvas, SetsTrueColourPixelsAndIgnoresPixelsOutside) {
  TBitmap b = NewBitmap(pf24bit, 2, 1);
  b.Canvas().SetPixel(1, 0, RGBColor(1, 2, 3));
  // One pixel past each edge. Unlike ScanLine, the canvas does not throw here.
  for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 1}}) b.Canvas().SetPixel(x, y, 0);
  // Pixels are stored blue first, so the colour 1, 2, 3 is held as 3, 2, 1.
  EXPECT_EQ(RowBytes(b, 0), (Bytes{0xFF, 0xFF, 0xFF, 3, 2, 1, 0, 0}));
}

TEST(GetPaletteEntries, CopiesAtMostTheAskedEntriesAndNothingBeyond) {
  std::vector<tagPALETTEENTRY> table(256);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Red and green run in opposite directions and the fourth byte varies too, so a shifted entry
    // or a dropped flags byte is noticed.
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
    // No table entry is four nines, so a slot that still holds them was not written. Of 256
    // entries only 255 are asked for, which must leave the last slot alone.
    record.palPalEntry.fill({9, 9, 9, 9});
    const unsigned n = GetPaletteEntries(c.picture.Palette(), 0, 255, &record.palPalEntry[0]);
    EXPECT_EQ(n, c.expected);
    for (unsigned i = 0; i < 256; ++i) {
      const tagPALETTEENTRY expected = i < n ? table[i] : tagPALETTEENTRY{9, 9, 9, 9};
      ASSERT_EQ(record.palPalEntry[i], expected) << "entry " << i;
    }
  }
}

TEST(Bitmap, CopiesAreIndependent) {
  TBitmap original = NewBitmap(pf4bit, 3, 2);
  TBitmap copy;
  copy.Assign(original);
  copy.ScanLine(0)[0] = 0x12;
  EXPECT_EQ(RowBytes(original, 0), (Bytes{0xFF, 0xF0, 0, 0}));

  TBitmap second = original;
  // Writes are tried from both sides: first to a copy, now to the original. Pixel 2 is the high
  // half of byte 1, so black turns 0xF0 into 0x00.
  original.Canvas().SetPixel(2, 1, 0);
  EXPECT_EQ(RowBytes(second, 1), (Bytes{0xFF, 0xF0, 0, 0}));
  EXPECT_EQ(RowBytes(original, 1), (Bytes{0xFF, 0x00, 0, 0}));
  EXPECT_EQ(RowBytes(copy, 0), (Bytes{0x12, 0xF0, 0, 0}));

  TBitmap resized = second;
  resized.SetSize(1, 1);
  EXPECT_EQ(second.Width(), 3);
  EXPECT_EQ(RowBytes(second, 1), (Bytes{0xFF, 0xF0, 0, 0}));

  TBitmap loaded = WhiteFirstPicture();
  TBitmap loadedCopy = loaded;
  // The palette must be as separate as the rows.
  loadedCopy.SetPaletteEntries(DefaultPalette2());
  EXPECT_EQ((*loaded.Palette())[0], (tagPALETTEENTRY{255, 255, 255, 0}));
}

TEST(Bitmap, LargePicturesAreWhiteAndCopiedIndependently) {
  // 1200 x 1000 at 24 bpp: 3.6 MB of rows, a block of its own.
  TBitmap big = NewBitmap(pf24bit, 1200, 1000);
  // 1200 pixels take 3600 bytes, already a multiple of four, so there is no padding to leave out.
  const Bytes white(big.Stride(), 0xFF);
  EXPECT_EQ(RowBytes(big, 0), white);
  EXPECT_EQ(RowBytes(big, 999), white);
  TBitmap copy = big;
  copy.Canvas().SetPixel(1199, 999, 0);
  EXPECT_EQ(RowBytes(big, 999), white);
  // Byte 3597 is the first of the last pixel's three.
  EXPECT_EQ(copy.ScanLine(999)[3 * 1199], 0);
  big.SetPixelFormat(pf4bit);
  // The black pixel went to the copy, so this bitmap is still all white: two pixels of index 15 to
  // a byte, 600 bytes.
  EXPECT_EQ(RowBytes(big, 500), Bytes(600, 0xFF));
}

TEST(Picture, HoldsNothingUntilItsBitmapIsReadOrSet) {
  TPicture picture;
  EXPECT_FALSE(picture.HasBitmap());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);

  // Asking for the bitmap is enough to create an empty one, so HasBitmap has to be checked before
  // this call.
  TBitmap& held = picture.Bitmap();
  EXPECT_TRUE(picture.HasBitmap());
  EXPECT_EQ(held.PixelFormat(), pfDevice);
  EXPECT_EQ(&picture.Bitmap(), &held);  // the same bitmap each time

  TBitmap mine = NewBitmap(pf24bit, 4, 3);
  picture.SetBitmap(mine);
  mine.Canvas().SetPixel(0, 0, 0);
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(picture.Height(), 3);
  EXPECT_EQ(picture.Bitmap().ScanLine(0)[0], 0xFF);  // a copy: the caller's change is not seen
}

}  // namespace
}  // namespace tarnwick
