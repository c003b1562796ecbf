/*
 * Checks the conversion of a 24-bit picture to 16 colours. The table takes the most frequent
 * colours, those of equal count in the order they are first met, and white fills the entries left
 * over. Each pixel then gets the index of the nearest entry by squared distance, the later entry
 * winning a tie. Worked cases fix both table and rows, while the random shapes check only the
 * mapping, against the table the conversion itself chose.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "convert/colour_count.h"
#include "convert/conversions.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// The converted picture's colour table; every entry's flags must be 0.
std::vector<Rgb> TableColours(const TBitmap& converted) {
  std::vector<Rgb> colours;
  // Without a table the list is empty, so a caller's comparison with 16 colours fails instead of
  // reading through null.
  if (converted.Palette() == nullptr) return colours;
  for (const tagPALETTEENTRY& e : *converted.Palette()) {
    EXPECT_EQ(e.peFlags, 0);
    colours.push_back({e.peRed, e.peGreen, e.peBlue});
  }
  return colours;
}

TEST(SixteenColours, ConvertsTheWorkedExample) {
  const TBitmap original = Picture24(4, 2, {kRed, kBlue, kWhite, kRed, kBlue, kRed, kBlue, kWhite});
  const TBitmap converted = ConvertTo16Colors(original);

  // The indices drawn with the chosen table: red, blue, then white.
  TPaletteEntries chosen(16, tagPALETTEENTRY{255, 255, 255, 0});
  // Red and blue occur three times each and red is met first, so it takes entry 0. White, met
  // twice, takes entry 2, which looks the same as the fillers.
  chosen[0] = {255, 0, 0, 0};
  chosen[1] = {0, 0, 255, 0};
  EXPECT_EQ(converted.PixelFormat(), pf4bit);
  ASSERT_NE(converted.Palette(), nullptr);
  EXPECT_EQ(*converted.Palette(), chosen);
  // White is at distance 0 from entries 2 to 15 and gets the last. The first row is 0, 1, 15, 0,
  // packed high half first as 0x01, 0xF0.
  EXPECT_EQ(AllRows(converted), (std::vector<Bytes>{{0x01, 0xF0, 0, 0}, {0x10, 0x1F, 0, 0}}));
}

// One picture with the table and indices expected of it; pixels and indices both run row by row
// and hold width x height values.
struct EdgeCase {
  std::string name;
  int width, height;
  std::vector<Rgb> pixels;
  std::vector<Rgb> chosen;  // the table's first entries; white follows
  std::vector<unsigned> indices;
};

std::vector<Rgb> SixteenDistinct() {
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({static_cast<std::uint8_t>(i * 10), 50, 60});
  // Replaces (50, 50, 60), so the colours stay distinct. They fill the table and leave no white
  // filler, so white maps to its own entry 5.
  colours[5] = kWhite;
  return colours;
}

// 16 reds of count 2 after one colour of count 1 that lies half-way between the first two.
std::vector<Rgb> SeventeenWithATie() {
  // Met first but only once, so the 16 reds met twice keep it out of the table. Its squared
  // distance to entries 0 and 1, (0, 0, 0) and (10, 0, 0), is 25 each; the later wins, hence the
  // leading 1 in the expected indices.
  std::vector<Rgb> pixels = {{5, 0, 0}};
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), 2, Rgb{static_cast<std::uint8_t>(i * 10), 0, 0});
  return pixels;
}
std::vector<unsigned> SeventeenWithATieIndices() {
  std::vector<unsigned> indices = {1};
  for (unsigned i = 0; i < 16; ++i) indices.insert(indices.end(), 2, i);
  return indices;
}
std::vector<Rgb> SixteenReds() {
  std::vector<Rgb> reds;
  for (int i = 0; i < 16; ++i) reds.push_back({static_cast<std::uint8_t>(i * 10), 0, 0});
  return reds;
}

const Rgb kA{10, 20, 30}, kB{200, 100, 0}, kC{0, 90, 90}, kD{1, 1, 1}, kE{77, 77, 77};

TEST(SixteenColours, HandlesTheEdgeCases) {
  const std::vector<EdgeCase> cases = {
      // White taken into the table still maps to the last white filler.
      {"few colours with white", 3, 1, {kBlack, kWhite, kRed}, {kBlack, kWhite, kRed}, {0, 15, 2}},
      {"exactly sixteen colours", 16, 1, SixteenDistinct(), SixteenDistinct(),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"one colour", 2, 2, {kA, kA, kA, kA}, {kA}, {0, 0, 0, 0}},
      {"all white", 3, 2, std::vector<Rgb>(6, kWhite), {kWhite}, {15, 15, 15, 15, 15, 15}},
      {"equal counts go by first appearance", 5, 1, {kB, kA, kA, kB, kC}, {kB, kA, kC}, {0, 1, 1, 0, 2}},
      {"more than sixteen, tie to the later entry", 33, 1, SeventeenWithATie(), SixteenReds(),
       SeventeenWithATieIndices()},
      {"width 1", 1, 3, {kA, kB, kB}, {kB, kA}, {1, 0, 0}},
      {"width 3", 3, 2, {kA, kB, kC, kD, kD, kD}, {kD, kA, kB, kC}, {1, 2, 3, 0, 0, 0}},
      {"width 5", 5, 2, {kA, kB, kC, kD, kE, kE, kE, kE, kE, kE}, {kE, kA, kB, kC, kD}, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap indices = ConvertTo16Colors(Picture24(c.width, c.height, c.pixels));
    std::vector<Rgb> table = c.chosen;
    table.resize(16, kWhite);
    EXPECT_EQ(TableColours(indices), table);
    ASSERT_EQ(indices.Width(), c.width);
    ASSERT_EQ(indices.Height(), c.height);
    EXPECT_EQ(AllRows(indices), AllRows(PictureOf(pf4bit, c.width, c.height, {}, c.indices)));
  }
}

// (1, 1, 1) is the most frequent and takes index 0, the others 1, 2 and 3. The third index fills
// the high half of the second byte and the low half stays 0.
TEST(SixteenColours, PacksARowOfThreeIndicesAsTwoBytes) {
  EXPECT_EQ(AllRows(ConvertTo16Colors(Picture24(3, 2, {kA, kB, kC, kD, kD, kD}))), (std::vector<Bytes>{{0x12, 0x30, 0, 0}, {0, 0, 0, 0}}));
}

TEST(SixteenColours, FindsTheMostFrequentColourPastTheFirst100000) {
  // 100001 colours met once each, then one colour that fills the rest of the picture.
  const int width = 400, height = 300;
  std::vector<Rgb> pixels;
  // Spreading i over the three channels makes each colour distinct, and starting at 1 keeps black
  // for the frequent colour.
  for (int i = 1; i <= 100001; ++i) {
    pixels.push_back(
        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i >> 16)});
  }
  const Rgb frequent{0, 0, 0};
  pixels.resize(static_cast<std::size_t>(width * height), frequent);
  const TBitmap original = Picture24(width, height, pixels);

  const std::vector<ColourOccurrence> counted = CountColours(original);
  ASSERT_EQ(counted.size(), 100002u);
  // Black has the highest count, 19999, yet stands last in the list, as it is the last colour met.
  EXPECT_EQ(counted.back(), (ColourOccurrence{ColourKey(0, 0, 0), 120000 - 100001}));

  const TBitmap converted = ConvertTo16Colors(original);
  std::vector<Rgb> table = {frequent};
  // The other colours occur once each, so the first 15 met take the remaining entries.
  table.insert(table.end(), pixels.begin(), pixels.begin() + 15);
  EXPECT_EQ(TableColours(converted), table);
  EXPECT_EQ(PixelAt(converted, width - 1, height - 1), 0u);
}

// The mapping done the plain way: every table entry tried for every pixel; the converted picture
// holds those indices with the table. The largest picture is worked in bands side by side.
TEST(SixteenColours, MatchesAPixelByPixelReference) {
  std::mt19937 random(99);
  struct Shape {
    int width, height, levels;
  };
  for (const Shape shape : {Shape{1, 4, 4}, Shape{2, 4, 4}, Shape{5, 4, 4}, Shape{16, 4, 4}, Shape{37, 4, 4},
                            Shape{1201, 1800, 64}}) {
    const int width = shape.width, height = shape.height;
    SCOPED_TRACE(width);
    const std::vector<Rgb> pixels = RandomPixels(random, static_cast<std::size_t>(width * height), shape.levels);
    const TBitmap converted = ConvertTo16Colors(Picture24(width, height, pixels));
    ASSERT_NE(converted.Palette(), nullptr);
    // The loop below reads 16 entries through the pointer, so the test must stop here if they are
    // not there.
    ASSERT_EQ(converted.Palette()->size(), 16u);

    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
        // 3 x 255 x 255 = 195075 is the largest squared distance there can be, so entry 0 passes
        // the test below. Its <= lets a later entry replace one that is equally near.
        int dmax = 195075;
        unsigned expected = 0;
        for (unsigned i = 0; i < 16; ++i) {
          const tagPALETTEENTRY& e = (*converted.Palette())[i];
          const int d = (p.b - e.peBlue) * (p.b - e.peBlue) + (p.g - e.peGreen) * (p.g - e.peGreen) +
                        (p.r - e.peRed) * (p.r - e.peRed);
          if (d <= dmax) {
            dmax = d;
            expected = i;
          }
        }
        // Ends the test at the first wrong pixel; the largest shape has over two million.
        ASSERT_EQ(PixelAt(converted, x, y), expected) << x << "," << y;
      }
    }
  }
}

// A second call must not depend on anything the first left behind, nor put colours of equal count
// in another order.
TEST(SixteenColours, GivesTheSameResultTwice) {
  std::mt19937 random(5);
  const TBitmap original = Picture24(9, 7, RandomPixels(random, 63, 3));
  const TBitmap once = ConvertTo16Colors(original);
  const TBitmap twice = ConvertTo16Colors(original);
  EXPECT_EQ(TableColours(once), TableColours(twice));
  EXPECT_EQ(AllRows(once), AllRows(twice));
}

}  // namespace
}  // namespace tarnwick
