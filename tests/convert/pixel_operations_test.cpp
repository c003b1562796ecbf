#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "convert/conversions.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// An original with a colour table that is not the default one, so that a result showing the
// default palette can be told apart.
TBitmap RandomOriginal(std::mt19937& random, TPixelFormat format, int width, int height) {
  if (format == pf24bit) {
    return Picture24(width, height, RandomPixels(random, static_cast<std::size_t>(width * height), 256));
  }
  const unsigned entries = format == pf1bit ? 2 : 16;
  TPaletteEntries palette;
  for (unsigned i = 0; i < entries; ++i) palette.push_back({static_cast<std::uint8_t>(i * 7), 33, 44, 0});
  std::vector<unsigned> indices(static_cast<std::size_t>(width * height));
  for (unsigned& i : indices) i = static_cast<unsigned>(random() % entries);
  return PictureOf(format, width, height, palette, indices);
}

// What the result must hold at each pixel, written per pixel rather than per byte: the pixels that
// a byte-wise operation does not reach stay white.
struct Expectation {
  std::string name;
  TPixelFormat format;
  TBitmap (*operation)(const TBitmap&);
  std::function<unsigned(unsigned index, int x, int width)> indexed;  // 1 and 4 bpp
  std::function<std::uint8_t(std::uint8_t channel)> channel;         // 24 bpp
};

constexpr unsigned kWhite1 = 1, kWhite4 = 15;

TEST(PixelOperations, CopyAndInvertEveryFormatAtOddAndEvenWidths) {
  const std::vector<Expectation> expectations = {
      {"copy 24", pf24bit, CopyPicture, nullptr, [](std::uint8_t c) { return c; }},
      {"copy 4", pf4bit, CopyPicture, [](unsigned i, int x, int w) { return x < w / 2 * 2 ? i : kWhite4; }, nullptr},
      {"copy 1", pf1bit, CopyPicture, [](unsigned i, int x, int w) { return x < w / 8 * 8 ? i : kWhite1; }, nullptr},
      {"darken 24", pf24bit, DarkenPicture, nullptr,
       [](std::uint8_t c) { return static_cast<std::uint8_t>(c * 90 / 100); }},
      {"invert 24", pf24bit, InvertPicture, nullptr, [](std::uint8_t c) { return static_cast<std::uint8_t>(255 - c); }},
      {"invert 4", pf4bit, InvertPicture, [](unsigned i, int, int) { return 15 - i; }, nullptr},
      {"invert 1", pf1bit, InvertPicture,
       [](unsigned i, int x, int w) { return x < w / 8 * 8 ? 1 - i : kWhite1; }, nullptr},
  };
  std::mt19937 random(31);
  for (const Expectation& e : expectations) {
    for (int width : {1, 3, 5, 10, 12}) {
      SCOPED_TRACE(e.name + ", width " + std::to_string(width));
      const int height = 3;
      const TBitmap original = RandomOriginal(random, e.format, width, height);
      const std::vector<Bytes> before = AllRows(original);
      const TBitmap result = e.operation(original);
      EXPECT_EQ(AllRows(original), before);
      ASSERT_EQ(result.PixelFormat(), e.format);
      ASSERT_EQ(result.Width(), width);
      ASSERT_EQ(result.Height(), height);

      // The expected picture, pixel by pixel, into a new bitmap whose padding is 0.
      const TBitmap expected = PictureOf(e.format, width, height, {}, [&](int x, int y) {
        if (e.format != pf24bit) return e.indexed(PixelAt(original, x, y), x, width);
        const Rgb c = ColourAt(original, x, y);
        return Rrggbb({e.channel(c.r), e.channel(c.g), e.channel(c.b)});
      });
      EXPECT_EQ(AllRows(result), AllRows(expected));
      if (e.format == pf1bit) {
        EXPECT_EQ(*result.Palette(), DefaultPalette2());
      } else if (e.format == pf4bit) {
        EXPECT_EQ(*result.Palette(), SystemPalette16());
      }
    }
  }
}

TEST(PixelOperations, DarkensByTruncatingNinetyPercent) {
  const TBitmap result = DarkenPicture(Picture24(4, 1, {kWhite, {1, 2, 3}, {100, 100, 100}, {10, 11, 19}}));
  EXPECT_EQ(ColourAt(result, 0, 0), (Rgb{229, 229, 229}));
  EXPECT_EQ(ColourAt(result, 1, 0), (Rgb{0, 1, 2}));
  EXPECT_EQ(ColourAt(result, 2, 0), (Rgb{90, 90, 90}));
  EXPECT_EQ(ColourAt(result, 3, 0), (Rgb{9, 9, 17}));
}

}  // namespace
}  // namespace tarnwick
