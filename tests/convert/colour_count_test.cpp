#include <gtest/gtest.h>

#include <random>

#include "convert/colour_count.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// The plain way: search the table from its first entry for every pixel, append what is not there.
std::vector<ColourOccurrence> CountByLinearSearch(const std::vector<Rgb>& pixels) {
  std::vector<ColourOccurrence> table;
  for (const Rgb& p : pixels) {
    const std::uint32_t key = ColourKey(p.r, p.g, p.b);
    std::size_t i = 0;
    while (i < table.size() && table[i].key != key) ++i;
    if (i == table.size()) table.push_back({key, 0});
    ++table[i].pixels;
  }
  return table;
}

// The plain way: k passes, each taking the first entry of the highest count and zeroing it.
std::vector<std::size_t> SelectByPasses(std::vector<ColourOccurrence>& table, std::size_t k) {
  std::vector<std::size_t> chosen;
  for (std::size_t pass = 0; pass < std::min(k, table.size()); ++pass) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < table.size(); ++i) {
      if (table[i].pixels > table[best].pixels) best = i;
    }
    chosen.push_back(best);
    table[best].pixels = 0;
  }
  return chosen;
}

// The one-pass choice on a table, whose chosen entries get the count 0 as the passes leave them.
std::vector<std::size_t> SelectMostFrequent(std::vector<ColourOccurrence>& table, std::size_t k) {
  std::vector<std::size_t> chosen =
      tarnwick::SelectMostFrequent(table.size(), k, [&table](std::size_t i) { return table[i].pixels; });
  for (std::size_t i : chosen) table[i].pixels = 0;
  return chosen;
}

TEST(ColourCount, MatchesALinearSearchOnRandomPictures) {
  std::mt19937 random(2024);
  struct Shape {
    int width, height, levels;
  };
  // From a few colours with many ties to nearly every pixel its own colour, and one colour of more
  // pixels than 16 bits count.
  for (const Shape s : {Shape{1, 1, 2}, Shape{7, 5, 2}, Shape{16, 16, 3}, Shape{33, 9, 6}, Shape{64, 48, 16},
                        Shape{100, 80, 256}, Shape{3, 200, 40}, Shape{400, 400, 1}}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " levels " << s.levels);
      const std::vector<Rgb> pixels = RandomPixels(random, static_cast<std::size_t>(s.width * s.height), s.levels);
      std::vector<ColourOccurrence> fast = CountColours(Picture24(s.width, s.height, pixels));
      std::vector<ColourOccurrence> plain = CountByLinearSearch(pixels);
      ASSERT_EQ(fast, plain);
      // Counted in bands of rows side by side, then added: the same table, spills included.
      for (unsigned bands : {2u, 3u, 7u}) {
        EXPECT_EQ(ColourCount(PixelRows(Picture24(s.width, s.height, pixels)), bands).Table(), plain) << bands << " bands";
      }

      EXPECT_EQ(SelectMostFrequent(fast, 16), SelectByPasses(plain, 16));
      EXPECT_EQ(fast, plain);  // the same counts zeroed
    }
  }
}

TEST(ColourCount, KeepsBlueGreenRedAndAConstantLowByteInTheKey) {
  EXPECT_EQ(ColourKey(255, 0, 0), 0x0000FFFFu);
  EXPECT_EQ(ColourKey(0, 0, 255), 0xFF0000FFu);
  EXPECT_EQ(ColourKey(0x12, 0x34, 0x56), 0x563412FFu);
  EXPECT_EQ(ColourKey(0, 0, 0), 0x000000FFu);
}

// A pass that maps the rows of a file read again may meet a colour the count never met (the file
// changed in between): it reads as 0, in a used block or not, and nothing is allocated for it.
TEST(ColourCube, ReadsAColourNeverCountedAsZero) {
  ColourCube cube;
  cube.Cell(10, 20, 30) = 7;
  EXPECT_EQ(cube.UsedCell(10, 20, 30), 7);
  EXPECT_EQ(cube.UsedCell(10, 20, 31), 0) << "same block";
  EXPECT_EQ(cube.UsedCell(200, 100, 0), 0) << "a block never used";
  EXPECT_EQ(cube.UsedBlocks(), 1u);
}

}  // namespace
}  // namespace tarnwick
