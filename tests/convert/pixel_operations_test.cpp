/*
 * Checks the copy, inversion and darkening of whole pictures, which return a new picture and must
 * leave the original as it was. An indexed picture is inverted through both index and table: index
 * i becomes the highest index minus i, and the entry there must show the inverse colour. Pictures
 * of 24 bits are worked channel by channel and have no table. Expected rows are built anew pixel
 * by pixel, so a stray bit after a row's last pixel shows up as a difference.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "convert/conversions.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

Rgb Inverse(Rgb c) {
  return {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
          static_cast<std::uint8_t>(255 - c.b)};
}

// Sets the bits of each row after its last pixel, as a file may hold them: a result must not keep
// them.
void SetFreeBits(TBitmap& picture) {
  const auto rowBits = static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.BitsPerPixel());
  // A row that ends on a byte boundary has no partly used byte, and the index below would then
  // point past its pixel data.
  if (rowBits % 8 == 0) return;
  for (int y = 0; y < picture.Height(); ++y) {
    // The shift count is rowBits % 8, as % binds tighter than >>. Width 9 at 1 bpp ORs 0x7F into
    // byte 1; width 7 at 4 bpp, 28 bits, ORs 0x0F into byte 3. Pixel bits are kept.
    picture.ScanLine(y)[rowBits / 8] |= static_cast<std::uint8_t>(0xFF >> rowBits % 8);
  }
}

TEST(PixelOperations, CopyAndInvertEveryPixelOfIndexedRowsWithTheOriginalsColours) {
  TPaletteEntries own16, own5;
  for (unsigned i = 0; i < 16; ++i) {
    own16.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(200 - i * 9), 44, 0});
  }
  for (unsigned i = 0; i < 5; ++i) {
    own5.push_back({static_cast<std::uint8_t>(i * 50), 33, static_cast<std::uint8_t>(250 - i), 0});
  }
  struct Table {
    std::string name;
    TPixelFormat format;
    TPaletteEntries palette;
  };
  const std::vector<Table> tables = {
      {"1 bpp black, white", pf1bit, {{0, 0, 0, 0}, {255, 255, 255, 0}}},
      {"1 bpp white, black", pf1bit, {{255, 255, 255, 0}, {0, 0, 0, 0}}},
      {"1 bpp two colours", pf1bit, {{10, 20, 30, 0}, {200, 100, 50, 0}}},
      {"4 bpp own 16 colours", pf4bit, own16},
      {"4 bpp own 5 colours", pf4bit, own5},
  };
  std::mt19937 random(31);
  for (const Table& t : tables) {
    // The highest index of the format, whatever the table's length: with 5 colours, indices 5 to
    // 15 can occur and have no entry.
    const unsigned last = t.format == pf1bit ? 1 : 15;
    for (int width : {1, 7, 8, 9, 13}) {
      SCOPED_TRACE(t.name + ", width " + std::to_string(width));
      const int height = 3;
      TBitmap original = PictureOf(t.format, width, height, t.palette,
                                   [&](int, int) { return static_cast<std::uint32_t>(random() % (last + 1)); });
      SetFreeBits(original);
      // Taken after the free bits are set, so the comparison below also covers those bits of the
      // original.
      const std::vector<Bytes> before = AllRows(original);

      const TBitmap copy = CopyPicture(original);
      const TBitmap inverse = InvertPicture(original);
      EXPECT_EQ(AllRows(original), before);
      for (const TBitmap* result : {&copy, &inverse}) {
        ASSERT_EQ(result->PixelFormat(), t.format);
        ASSERT_EQ(result->Width(), width);
        ASSERT_EQ(result->Height(), height);
      }

      // Every row byte, free bits and padding 0 included, against pictures built pixel by pixel.
      EXPECT_EQ(AllRows(copy), AllRows(PictureOf(t.format, width, height, {}, [&](int x, int y) {
                  return PixelAt(original, x, y);
                })));
      EXPECT_EQ(AllRows(inverse), AllRows(PictureOf(t.format, width, height, {}, [&](int x, int y) {
                  return last - PixelAt(original, x, y);
                })));

      EXPECT_EQ(PaletteOf(copy), t.palette);
      // The copy keeps a short table as it is, but the inverse needs a full one: of 5 colours,
      // indices 0 to 4 move to 15 to 11.
      ASSERT_EQ(PaletteOf(inverse).size(), last + 1);
      for (const tagPALETTEENTRY& e : PaletteOf(inverse)) EXPECT_EQ(e.peFlags, 0);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
          EXPECT_EQ(ShownColour(copy, x, y), ShownColour(original, x, y));
          const bool inTable = PixelAt(original, x, y) < t.palette.size();
          // Index 2 of the 5 colours shows (100, 33, 248), so index 13 of the inverse must show
          // (155, 222, 7). An index without an entry stays black and is not turned white.
          EXPECT_EQ(ShownColour(inverse, x, y), inTable ? Inverse(ShownColour(original, x, y)) : kBlack);
        }
      }
    }
  }
}

TEST(PixelOperations, IndexedCopyOfAPictureWithoutTableHasNone) {
  TBitmap original = TBitmap::MakeForDecoding(3, 1, 4, pf4bit, {}, {});
  SetRow(original, 0, {0x12, 0x30});
  const TBitmap copy = CopyPicture(original);
  EXPECT_EQ(copy.Palette(), nullptr);
  EXPECT_EQ(AllRows(copy), AllRows(original));
  const TBitmap inverse = InvertPicture(original);
  EXPECT_EQ(PaletteOf(inverse), TPaletteEntries(16, tagPALETTEENTRY{0, 0, 0, 0}));
  // Indices 1, 2, 3 become 14, 13, 12. The unused low half of the second byte stays 0; flipping
  // whole bytes would give 0xCF there.
  EXPECT_EQ(RowBytes(inverse, 0), (Bytes{0xED, 0xC0, 0, 0}));
}

TEST(PixelOperations, CopyDarkenAndInvertEveryChannelOf24BitRows) {
  struct Case {
    std::string name;
    TBitmap (*operation)(const TBitmap&);
    std::function<std::uint8_t(std::uint8_t channel)> channel;
  };
  const std::vector<Case> cases = {
      {"copy", CopyPicture, [](std::uint8_t c) { return c; }},
      {"darken", DarkenPicture, [](std::uint8_t c) { return static_cast<std::uint8_t>(c * 90 / 100); }},
      {"invert", InvertPicture, [](std::uint8_t c) { return static_cast<std::uint8_t>(255 - c); }},
  };
  std::mt19937 random(31);
  for (const Case& c : cases) {
    // Rows of 3, 9, 15, 30 and 36 bytes need 1, 3, 1, 2 and 0 bytes of padding to reach a multiple
    // of four.
    for (int width : {1, 3, 5, 10, 12}) {
      SCOPED_TRACE(c.name + ", width " + std::to_string(width));
      const int height = 3;
      const TBitmap original =
          Picture24(width, height, RandomPixels(random, static_cast<std::size_t>(width * height), 256));
      const std::vector<Bytes> before = AllRows(original);
      const TBitmap result = c.operation(original);
      EXPECT_EQ(AllRows(original), before);
      ASSERT_EQ(result.PixelFormat(), pf24bit);
      ASSERT_EQ(result.Width(), width);
      ASSERT_EQ(result.Height(), height);
      EXPECT_EQ(result.Palette(), nullptr);
      const TBitmap expected = PictureOf(pf24bit, width, height, {}, [&](int x, int y) {
        const Rgb o = ColourAt(original, x, y);
        return Rrggbb({c.channel(o.r), c.channel(o.g), c.channel(o.b)});
      });
      EXPECT_EQ(AllRows(result), AllRows(expected));
    }
  }
}

// 255 gives 229.5 and so 229, 1 gives 0.9 and so 0, 11 gives 9.9 and so 9; rounding would make
// them 230, 1 and 10.
TEST(PixelOperations, DarkensByTruncatingNinetyPercent) {
  const TBitmap result = DarkenPicture(Picture24(4, 1, {kWhite, {1, 2, 3}, {100, 100, 100}, {10, 11, 19}}));
  EXPECT_EQ(ColourAt(result, 0, 0), (Rgb{229, 229, 229}));
  EXPECT_EQ(ColourAt(result, 1, 0), (Rgb{0, 1, 2}));
  EXPECT_EQ(ColourAt(result, 2, 0), (Rgb{90, 90, 90}));
  EXPECT_EQ(ColourAt(result, 3, 0), (Rgb{9, 9, 17}));
}

}  // namespace
}  // namespace tarnwick
