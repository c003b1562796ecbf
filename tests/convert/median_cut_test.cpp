#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert/colour_count.h"
#include "convert/conversions.h"
#include "convert/median_cut.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

std::vector<Rgb> Colours(const std::vector<std::uint32_t>& keys) {
  std::vector<Rgb> colours;
  for (std::uint32_t key : keys) colours.push_back({KeyRed(key), KeyGreen(key), KeyBlue(key)});
  return colours;
}

std::vector<Rgb> MedianCut(const std::vector<Rgb>& pixels, std::size_t size) {
  const TBitmap picture = Picture24(static_cast<int>(pixels.size()), 1, pixels);
  return Colours(MedianCutColours(ColourCount(picture), size));
}

ConversionOptions MedianCutOptions() {
  ConversionOptions options;
  options.palette = PaletteMethod::MedianCut;
  return options;
}

TEST(MedianCut, CutsAtTheMedianAndTakesTheRoundedWeightedMean) {
  struct Case {
    std::string name;
    std::vector<Rgb> pixels;
    std::size_t size;
    std::vector<Rgb> table;
  };
  const std::vector<Case> cases = {
      // One box: the mean, half up: (0 + 3) / 2 = 1.5 -> 2; (0 + 0 + 0 + 11) / 4 = 2.75 -> 3.
      {"one box", {{0, 0, 0}, {3, 10, 1}}, 1, {{2, 5, 1}}},
      {"weighted", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {11, 0, 0}}, 1, {{3, 0, 0}}},
      // Red is longest (250): half the pixels reach level 10, so 0 and 10 go one way, 200 and 250
      // the other; equal pixels, so the box of the first colour met comes first.
      {"median", {{200, 0, 0}, {0, 0, 0}, {250, 0, 0}, {10, 0, 0}}, 2, {{225, 0, 0}, {5, 0, 0}}},
      // Weighted: three pixels of 0 are half of the six at once.
      {"weighted median", {{0, 9, 9}, {0, 9, 9}, {0, 9, 9}, {90, 9, 9}, {100, 9, 9}, {110, 9, 9}}, 2,
       {{0, 9, 9}, {100, 9, 9}}},
      // Half the pixels reach only the top level: it goes alone.
      {"top level alone", {{7, 0, 0}, {9, 0, 0}, {9, 0, 0}, {9, 0, 0}}, 2, {{9, 0, 0}, {7, 0, 0}}},
      // Cut along red first (255); then the box of the most pixels x range is cut, the right one
      // (10 x 30), not the left one of the longer range (2 x 100).
      {"largest pixels x range",
       {{0, 0, 0}, {0, 100, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0},
        {255, 30, 0}, {255, 30, 0}, {255, 30, 0}, {255, 30, 0}, {255, 30, 0}},
       3,
       {{255, 0, 0}, {255, 30, 0}, {0, 50, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MedianCut(c.pixels, c.size), c.table);
  }
}

// Channels of equal range: the cut goes along red before green before blue. Three colours, one
// pixel each, whose median along each channel is the middle one: the cut's channel decides which
// outer colour joins it, so each table shows the channel cut.
TEST(MedianCut, CutsAlongTheFirstOfTheLongestChannelsOnATie) {
  struct Case {
    std::string name;
    std::vector<Rgb> pixels;
    std::vector<Rgb> table;
  };
  const std::vector<Case> cases = {
      // Along green it would be {(75, 25, 5), (0, 100, 0)}.
      {"red and green tie: red", {{0, 100, 0}, {100, 0, 0}, {50, 50, 10}}, {{25, 75, 5}, {100, 0, 0}}},
      // Along blue it would be {(5, 75, 25), (0, 0, 100)}.
      {"green and blue tie: green", {{0, 0, 100}, {0, 100, 0}, {10, 50, 50}}, {{5, 25, 75}, {0, 100, 0}}},
      // Along blue it would be {(75, 5, 25), (0, 0, 100)}.
      {"red and blue tie: red", {{0, 0, 100}, {100, 0, 0}, {50, 10, 50}}, {{25, 5, 75}, {100, 0, 0}}},
      // Along green it would be {(75, 25, 75), (0, 100, 0)}.
      {"all three tie: red", {{0, 100, 0}, {100, 0, 100}, {50, 50, 50}}, {{25, 75, 25}, {100, 0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MedianCut(c.pixels, 2), c.table);
    // The colours met in another order: the same cut.
    const std::vector<Rgb> reversed(c.pixels.rbegin(), c.pixels.rend());
    EXPECT_EQ(MedianCut(reversed, 2), c.table);
  }
}

TEST(MedianCut, KeepsEveryColourOfAPictureOfAtMostSixteen) {
  std::mt19937 random(21);
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{9}, std::size_t{16}}) {
    SCOPED_TRACE(count);
    std::vector<Rgb> colours;
    for (std::size_t i = 0; i < count; ++i) {
      // Close neighbours too: every colour one level from the last.
      colours.push_back(i % 3 == 2 ? Rgb{static_cast<std::uint8_t>(colours.back().r + 1), colours.back().g, colours.back().b}
                                   : Rgb{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                         static_cast<std::uint8_t>(random())});
    }
    std::vector<Rgb> pixels;
    for (int i = 0; i < 300; ++i) pixels.push_back(colours[random() % count]);
    const TBitmap picture = Picture24(30, 10, pixels);
    // The same table as the most frequent colours: every colour, by pixels, white after them.
    const TBitmap converted = ConvertTo16Colors(picture, MedianCutOptions());
    EXPECT_EQ(PaletteOf(converted), PaletteOf(ConvertTo16Colors(picture)));
    EXPECT_EQ(AllRows(converted), AllRows(ConvertTo16Colors(picture)));
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 30; ++x) ASSERT_EQ(ShownColour(converted, x, y), pixels[static_cast<std::size_t>(y * 30 + x)]);
    }
  }
}

TEST(MedianCut, SpreadsAGradientOverItsTable) {
  // A smooth 256 x 75 ramp: red across, green down, blue against red. Its most frequent colours are
  // its first 16 (each colour is met a few times at most), all at the top left.
  const int width = 256;
  const int height = 75;
  std::vector<Rgb> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 255 / (height - 1)),
                        static_cast<std::uint8_t>(255 - x)});
    }
  }
  const TBitmap ramp = Picture24(width, height, pixels);
  const TBitmap converted = ConvertTo16Colors(ramp, MedianCutOptions());
  std::vector<int> pixelsOf(16, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) ++pixelsOf[PixelAt(converted, x, y)];
  }
  for (int i = 0; i < 16; ++i) EXPECT_LE(pixelsOf[static_cast<std::size_t>(i)], width * height / 4) << i;
  // Sixteen different colours.
  std::set<std::uint32_t> distinct;
  for (const tagPALETTEENTRY& e : PaletteOf(converted)) distinct.insert(Rrggbb({e.peRed, e.peGreen, e.peBlue}));
  EXPECT_EQ(distinct.size(), 16u);
}

}  // namespace
}  // namespace tarnwick
