// The conversions' options: the threshold, the grey rule and dithering of the monochrome conversion,
// and dithering of the sixteen-colour one. The dithered pictures are held against a plain reference
// written here from the documented rules: a whole picture of carried errors, floor division.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversions.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// The 8 x 8 Bayer matrix as published.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

TEST(ConversionOptions, BayerLevelIsThePublishedMatrix) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(BayerLevel(x, y), kBayer[y % 8][x % 8]) << x << ", " << y;
  }
}

ConversionOptions With(Dither dither, std::optional<int> threshold = std::nullopt, GreyRule grey = GreyRule::Average) {
  ConversionOptions options;
  options.dither = dither;
  options.threshold = threshold;
  options.grey = grey;
  return options;
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Kernel {
  int scale;
  std::vector<std::array<int, 3>> spread;  // dx, dy, weight
};
const Kernel kFloydSteinberg{16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
const Kernel kAtkinson{8, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}};

// Error diffusion as documented: v = value + floor((carried + scale / 2) / scale); choose(v, e)
// picks and sets the error e (whole levels), which goes to the neighbours inside the picture,
// weight times e in units of 1 / scale. Returns the choices, row by row.
template <std::size_t C, typename Choose>
std::vector<int> ReferenceDiffusion(int width, int height, const std::vector<std::array<int, C>>& values,
                                    const Kernel& kernel, Choose choose) {
  std::vector<std::array<int, C>> carried(values.size(), std::array<int, C>{});
  std::vector<int> chosen;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * width + x);
      std::array<int, C> v;
      std::array<int, C> e;
      for (std::size_t c = 0; c < C; ++c) v[c] = values[at][c] + FloorDiv(carried[at][c] + kernel.scale / 2, kernel.scale);
      chosen.push_back(choose(v, e));
      for (const auto& [dx, dy, weight] : kernel.spread) {
        if (x + dx < 0 || x + dx >= width || y + dy >= height) continue;
        for (std::size_t c = 0; c < C; ++c) carried[static_cast<std::size_t>((y + dy) * width + x + dx)][c] += weight * e[c];
      }
    }
  }
  return chosen;
}

// Every pixel's index of a 1 or 4 bpp picture, row by row (of a 1 bpp one, 1 white).
std::vector<int> Indices(const TBitmap& picture) {
  std::vector<int> indices;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) indices.push_back(static_cast<int>(PixelAt(picture, x, y)));
  }
  return indices;
}

// A grey picture (every channel g) from its grey levels.
TBitmap GreyPicture(int width, int height, const std::vector<int>& greys) {
  std::vector<Rgb> pixels;
  for (int g : greys) pixels.push_back({static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g)});
  return Picture24(width, height, pixels);
}

TEST(MonochromeOptions, AGreyLevelEqualToTheThresholdIsWhite) {
  for (int n : {0, 1, 100, 128, 200, 254, 255}) {
    SCOPED_TRACE(n);
    ConversionOptions options;
    options.threshold = n;
    // 24 bpp: grey n - 1 (or 0), n, n + 1 (or 255) as (n, n, n) and as (n - 1, n, n + 1).
    const int below = std::max(n - 1, 0);
    const int above = std::min(n + 1, 255);
    const auto u = [](int v) { return static_cast<std::uint8_t>(v); };
    const TBitmap truecolour = Picture24(4, 1, {{u(below), u(below), u(below)}, {u(n), u(n), u(n)}, {u(above), u(above), u(above)},
                                               {u(below), u(n), u(above)}});
    const bool belowWhite = below >= n;
    const bool mixedWhite = (below + n + above) / 3 >= n;  // n, but 254 at n = 255
    EXPECT_EQ(Indices(ConvertToMonochrome(truecolour, options)), (std::vector<int>{belowWhite, 1, 1, mixedWhite}));
    // 4 bpp: the same rule replaces the palette's threshold of 200.
    const TBitmap indexed = PictureOf(pf4bit, 3, 1, {{u(below), u(below), u(below), 0}, {u(n), u(n), u(n), 0}}, {0, 1, 2});
    const std::vector<int> bits = Indices(ConvertToMonochrome(indexed, options));
    EXPECT_EQ(bits, (std::vector<int>{belowWhite, 1, n == 0}));  // index 2 has no entry: black
  }
}

TEST(MonochromeOptions, LumaWeighsGreenHeavilyAndBlueLightly) {
  // Pure green: average 85, luma (587 * 255 + 500) div 1000 = 150. Pure blue: average 85, luma 29.
  const TBitmap truecolour = Picture24(2, 1, {{0, 255, 0}, {0, 0, 255}});
  const TBitmap indexed = PictureOf(pf4bit, 2, 1, {{0, 255, 0, 0}, {0, 0, 255, 0}}, {0, 1});
  struct Case {
    GreyRule grey;
    int threshold;
    std::vector<int> bits;
  };
  const std::vector<Case> cases = {
      {GreyRule::Average, 85, {1, 1}}, {GreyRule::Average, 86, {0, 0}}, {GreyRule::Luma, 150, {1, 0}},
      {GreyRule::Luma, 151, {0, 0}},   {GreyRule::Luma, 29, {1, 1}},    {GreyRule::Luma, 30, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.grey)) + " at " + std::to_string(c.threshold));
    EXPECT_EQ(Indices(ConvertToMonochrome(truecolour, With(Dither::None, c.threshold, c.grey))), c.bits);
    EXPECT_EQ(Indices(ConvertToMonochrome(indexed, With(Dither::None, c.threshold, c.grey))), c.bits);
  }
  // Luma without a threshold: 128 for 24 bpp, 200 for a 4 bpp palette.
  const TBitmap greenish = Picture24(1, 1, {{0, 219, 0}});  // luma (128553 + 500) div 1000 = 129
  EXPECT_EQ(Indices(ConvertToMonochrome(greenish, With(Dither::None, std::nullopt, GreyRule::Luma))), (std::vector<int>{1}));
  const TBitmap palette = PictureOf(pf4bit, 1, 1, {{0, 219, 0, 0}}, std::vector<std::uint32_t>{0});
  EXPECT_EQ(Indices(ConvertToMonochrome(palette, With(Dither::None, std::nullopt, GreyRule::Luma))), (std::vector<int>{0}));
}

TEST(MonochromeOptions, DitheringWorkedByHand) {
  // 3 x 2 of grey 100, threshold 128.
  const TBitmap grey100 = GreyPicture(3, 2, std::vector<int>(6, 100));
  // Floyd-Steinberg, in sixteenths:
  //  (0,0) 100 black, e 100: right +700, below +500, below right +100.
  //  (1,0) 100 + (708 >> 4 = 44) = 144 white, e -111: right -777; below -333, -555, -111.
  //  (2,0) 100 + (-769 >> 4 = -49) = 51 black, e 51: below left +153, below +255.
  //  row 1 carries 167, -302, 144.
  //  (0,1) 100 + 10 = 110 black, e 110: right +770.  (1,1) 100 + (476 >> 4 = 29) = 129 white, e -126:
  //  right -882.  (2,1) 100 + (-730 >> 4 = -46) = 54 black.
  EXPECT_EQ(Indices(ConvertToMonochrome(grey100, With(Dither::FloydSteinberg))), (std::vector<int>{0, 1, 0, 0, 1, 0}));
  // Atkinson, in eighths:
  //  (0,0) 100 black, e 100 to (1,0) (2,0) (0,1) (1,1).  (1,0) 100 + (104 >> 3 = 13) = 113 black, e 113
  //  to (2,0) (0,1) (1,1) (2,1).  (2,0) 100 + (217 >> 3 = 27) = 127 black, e 127 to (1,1) (2,1).
  //  row 1 carries 213, 340, 240.  (0,1) 100 + 27 = 127 black, e 127 to (1,1) (2,1).
  //  (1,1) 100 + (471 >> 3 = 58) = 158 white, e -97 to (2,1).  (2,1) 100 + (274 >> 3 = 34) = 134 white.
  EXPECT_EQ(Indices(ConvertToMonochrome(grey100, With(Dither::Atkinson))), (std::vector<int>{0, 0, 0, 0, 1, 1}));
  // Ordered, grey 128 at threshold 128: white where 2 BayerLevel - 63 <= 0, BayerLevel <= 31.
  const TBitmap grey128 = GreyPicture(8, 2, std::vector<int>(16, 128));
  EXPECT_EQ(Indices(ConvertToMonochrome(grey128, With(Dither::Ordered))),
            (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1}));
}

// Random grey levels at odd widths, in 24 and 4 bpp, against the reference.
TEST(MonochromeOptions, DitheringMatchesTheReferenceAtEveryWidth) {
  std::mt19937 random(11);
  TPaletteEntries palette;
  for (int i = 0; i < 16; ++i) {
    palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random()), 0});
  }
  const std::vector<Dither> dithers = {Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered};
  for (const int width : {1, 2, 3, 7, 8, 9, 17, 33}) {
    const int height = 5;
    const std::vector<Rgb> colours = RandomPixels(random, static_cast<std::size_t>(width * height), 256);
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<std::uint32_t>(random() % 16));
    const TBitmap truecolour = Picture24(width, height, colours);
    const TBitmap indexed = PictureOf(pf4bit, width, height, palette, indices);
    for (const GreyRule grey : {GreyRule::Average, GreyRule::Luma}) {
      const auto greyOf = [grey](int r, int g, int b) {
        return grey == GreyRule::Average ? (r + g + b) / 3 : (299 * r + 587 * g + 114 * b + 500) / 1000;
      };
      std::vector<std::array<int, 1>> greys24, greys4;
      for (std::size_t i = 0; i < colours.size(); ++i) {
        greys24.push_back({greyOf(colours[i].r, colours[i].g, colours[i].b)});
        const tagPALETTEENTRY& e = palette[indices[i]];
        greys4.push_back({greyOf(e.peRed, e.peGreen, e.peBlue)});
      }
      for (const Dither dither : dithers) {
        for (const std::optional<int> threshold : {std::optional<int>{}, std::optional<int>{90}}) {
          SCOPED_TRACE("width " + std::to_string(width) + ", grey " + std::to_string(static_cast<int>(grey)) +
                       ", dither " + std::to_string(static_cast<int>(dither)) + ", threshold " +
                       std::to_string(threshold.value_or(-1)));
          const int t = threshold.value_or(128);  // 128 for 4 bpp too when dithering
          const auto expected = [&](const std::vector<std::array<int, 1>>& greys) {
            if (dither == Dither::Ordered) {
              std::vector<int> bits;
              for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                  const int g = greys[static_cast<std::size_t>(y * width + x)][0];
                  bits.push_back(g == 255 || (g != 0 && 128 * g >= 128 * t + (2 * kBayer[y % 8][x % 8] - 63) * 255));
                }
              }
              return bits;
            }
            return ReferenceDiffusion<1>(width, height, greys, dither == Dither::Atkinson ? kAtkinson : kFloydSteinberg,
                                         [t](const std::array<int, 1>& v, std::array<int, 1>& e) {
                                           e[0] = v[0] >= t ? v[0] - 255 : v[0];
                                           return v[0] >= t ? 1 : 0;
                                         });
          };
          const ConversionOptions options = With(dither, threshold, grey);
          const TBitmap mono24 = ConvertToMonochrome(truecolour, options);
          EXPECT_EQ(Indices(mono24), expected(greys24));
          EXPECT_EQ(Indices(ConvertToMonochrome(indexed, options)), expected(greys4));
          // The free bits of the last byte and the padding stay 0.
          const std::vector<Bytes> rows = AllRows(mono24);
          for (const Bytes& row : rows) {
            for (std::size_t bit = static_cast<std::size_t>(width); bit < 8 * row.size(); ++bit) {
              EXPECT_EQ(row[bit / 8] >> (7 - bit % 8) & 1, 0) << bit;
            }
          }
        }
      }
    }
  }
}

TEST(MonochromeOptions, DitheringKeepsTheMeanGreyOfARamp) {
  // 512 x 64, every grey level twice in each row, mean 127.5.
  const int width = 512;
  const int height = 64;
  std::vector<int> greys;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) greys.push_back(x / 2);
  }
  const TBitmap ramp = GreyPicture(width, height, greys);
  for (const Dither dither : {Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered}) {
    SCOPED_TRACE(static_cast<int>(dither));
    const std::vector<int> bits = Indices(ConvertToMonochrome(ramp, With(dither)));
    double white = 0;
    for (int b : bits) white += b;
    const double mean = 255.0 * white / static_cast<double>(bits.size());
    EXPECT_NEAR(mean, 127.5, 1.275);
    // And locally: the dark quarter stays dark, the light quarter light.
    double darkWhite = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width / 4; ++x) darkWhite += bits[static_cast<std::size_t>(y * width + x)];
    }
    EXPECT_LT(darkWhite / (height * width / 4), 0.3);
  }
}

TEST(MonochromeOptions, BlackAndWhitePicturesStayAsTheyAreWhateverTheDithering) {
  std::mt19937 random(5);
  std::vector<int> greys;
  for (int i = 0; i < 37 * 11; ++i) greys.push_back(random() % 2 == 0 ? 0 : 255);
  const TBitmap truecolour = GreyPicture(37, 11, greys);
  std::vector<std::uint32_t> indices;
  for (int g : greys) indices.push_back(g == 0 ? 3u : 7u);
  TPaletteEntries palette(8, tagPALETTEENTRY{90, 90, 90, 0});
  palette[3] = {0, 0, 0, 0};
  palette[7] = {255, 255, 255, 0};
  const TBitmap indexed = PictureOf(pf4bit, 37, 11, palette, indices);
  std::vector<int> expected;
  for (int g : greys) expected.push_back(g == 255);
  for (const Dither dither : {Dither::None, Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered}) {
    for (const GreyRule grey : {GreyRule::Average, GreyRule::Luma}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(dither)) + ", " + std::to_string(static_cast<int>(grey)));
      EXPECT_EQ(Indices(ConvertToMonochrome(truecolour, With(dither, std::nullopt, grey))), expected);
      EXPECT_EQ(Indices(ConvertToMonochrome(indexed, With(dither, std::nullopt, grey))), expected);
    }
  }
  // Ordered dithering keeps pure black and white at any threshold.
  for (int threshold : {0, 1, 254, 255}) {
    EXPECT_EQ(Indices(ConvertToMonochrome(truecolour, With(Dither::Ordered, threshold))), expected) << threshold;
  }
}

TEST(MonochromeOptions, RefusesAThresholdOutOfRangeAndAPaletteMethod) {
  const TBitmap picture = GreyPicture(2, 1, {0, 255});
  EXPECT_THROW(ConvertToMonochrome(picture, With(Dither::None, 256)), std::invalid_argument);
  EXPECT_THROW(ConvertToMonochrome(picture, With(Dither::None, -1)), std::invalid_argument);
  ConversionOptions medianCut;
  medianCut.palette = PaletteMethod::MedianCut;
  EXPECT_THROW(ConvertToMonochrome(picture, medianCut), std::invalid_argument);
  EXPECT_THROW(ConvertTo16Colors(picture, With(Dither::None, 128)), std::invalid_argument);
  EXPECT_THROW(ConvertTo16Colors(picture, With(Dither::None, std::nullopt, GreyRule::Luma)), std::invalid_argument);
  EXPECT_THROW(RunConversion(Conversion::Copy, picture, With(Dither::Ordered)), std::invalid_argument);
  EXPECT_THROW(RunConversion(Conversion::Darken, picture, medianCut), std::invalid_argument);
}

// The plain threshold of a 24 bpp picture, whole rows as stored (free bits and padding 0), against
// the grey levels worked one pixel at a time: at widths around the sixteen pixels done together,
// and on a picture large enough to be split into bands.
TEST(MonochromeOptions, ThresholdMatchesThePixelByPixelRuleAtEveryWidth) {
  std::mt19937 random(21);
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1, 3}, Size{7, 2}, Size{8, 2}, Size{9, 3}, Size{13, 2}, Size{15, 2}, Size{16, 2},
                          Size{17, 3}, Size{31, 2}, Size{33, 2}, Size{47, 2}, Size{49, 3}, Size{2003, 1051}}) {
    const std::vector<Rgb> pixels = RandomPixels(random, static_cast<std::size_t>(size.width) * size.height, 256);
    const TBitmap original = Picture24(size.width, size.height, pixels);
    for (const GreyRule grey : {GreyRule::Average, GreyRule::Luma}) {
      for (const std::optional<int> threshold : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{1},
                                                 std::optional<int>{85}, std::optional<int>{254}, std::optional<int>{255}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", rule " +
                     std::to_string(static_cast<int>(grey)) + ", threshold " + std::to_string(threshold.value_or(-1)));
        const TBitmap converted = ConvertToMonochrome(original, With(Dither::None, threshold, grey));
        const int t = threshold.value_or(128);
        bool same = true;
        for (int y = 0; y < size.height && same; ++y) {
          Bytes expected(converted.Stride(), 0);
          for (int x = 0; x < size.width; ++x) {
            const Rgb& c = pixels[static_cast<std::size_t>(y) * size.width + x];
            const int level = grey == GreyRule::Average ? (c.r + c.g + c.b) / 3 : (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
            if (level >= t) expected[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
          }
          same = RowBytes(converted, y) == expected;
          EXPECT_TRUE(same) << "row " << y;
        }
      }
    }
  }
}

// Colours right at a threshold and one step of the grey rule's sum below it, in every lane of
// the sixteen pixels worked together and in the pixels after them: the first white, the second
// black, whatever the channels that make up the sum. The average's sum is R + G + B against 3t;
// the luma's is 299 R + 587 G + 114 B + 500 against 1000 t (colours found by search where the sum
// can be exactly that).
TEST(MonochromeOptions, ThresholdSplitsColoursRightAtItAndJustBelowInEveryLane) {
  struct Boundary {
    std::vector<Rgb> at, below;
  };
  const auto average = [](int t) {
    const auto c = [](int r, int g, int b) {
      return Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
    };
    // Sums 3t and 3t - 1, the levels spread over the channels in several ways.
    return Boundary{{c(t, t, t), c(t + 1, t - 1, t), c(t, t - 2, t + 2)}, {c(t, t, t - 1), c(t - 1, t + 1, t - 1), c(t + 1, t - 2, t)}};
  };
  const auto luma = [](int t) {
    // The first colour found whose sum is each of 1000 t and 1000 t - 1.
    Boundary boundary;
    for (const int sum : {1000 * t, 1000 * t - 1}) {
      for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
          const int rest = sum - 500 - 299 * r - 587 * g;
          if (rest >= 0 && rest % 114 == 0 && rest / 114 < 256) {
            (sum % 1000 == 0 ? boundary.at : boundary.below)
                .push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(rest / 114)});
          }
        }
      }
    }
    return boundary;
  };
  constexpr int kWidth = 37;  // two steps of 16 and 5 more
  // Near the ends no colour's luma sum is exactly 1000 t: thresholds in the middle.
  for (const auto& [rule, thresholds] : {std::pair{GreyRule::Average, std::vector<int>{2, 85, 128, 200, 253}},
                                         std::pair{GreyRule::Luma, std::vector<int>{85, 128, 200}}}) {
    for (const int t : thresholds) {
      SCOPED_TRACE("rule " + std::to_string(static_cast<int>(rule)) + ", threshold " + std::to_string(t));
      const Boundary boundary = rule == GreyRule::Average ? average(t) : luma(t);
      ASSERT_FALSE(boundary.at.empty());
      ASSERT_FALSE(boundary.below.empty());
      // Row y: pixel x is a colour at the threshold where (x + y) % 3 != 0, else one below it, so
      // that each lane meets both kinds.
      std::vector<Rgb> pixels;
      std::vector<bool> white;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const bool at = (x + y) % 3 != 0;
          const std::vector<Rgb>& kind = at ? boundary.at : boundary.below;
          pixels.push_back(kind[static_cast<std::size_t>(x * 7 + y) % kind.size()]);
          white.push_back(at);
        }
      }
      const TBitmap converted = ConvertToMonochrome(Picture24(kWidth, 6, pixels), With(Dither::None, t, rule));
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          EXPECT_EQ(PixelAt(converted, x, y), white[static_cast<std::size_t>(y * kWidth + x)] ? 1u : 0u) << x << ", " << y;
        }
      }
    }
  }
}

std::vector<Rgb> TableOf(const TBitmap& converted) {
  std::vector<Rgb> table;
  for (const tagPALETTEENTRY& e : PaletteOf(converted)) table.push_back({e.peRed, e.peGreen, e.peBlue});
  return table;
}

// The last entry of the smallest squared distance, in levels times `scale`.
int Nearest(const std::vector<Rgb>& table, int scale, int r, int g, int b) {
  int best = 0;
  int bestDistance = -1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int dr = r - scale * table[i].r;
    const int dg = g - scale * table[i].g;
    const int db = b - scale * table[i].b;
    const int d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d <= bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::vector<int> ReferenceSixteen(const std::vector<Rgb>& pixels, int width, int height, const std::vector<Rgb>& table,
                                  Dither dither) {
  if (dither == Dither::Ordered) {
    // A table colour keeps its entry; any other colour, each channel 2c + 2 BayerLevel - 63 clamped to
    // 0..510, takes the nearest doubled entry.
    std::vector<int> indices;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
        int index = Nearest(table, 1, p.r, p.g, p.b);
        if (table[static_cast<std::size_t>(index)] != p) {
          const int o = 2 * kBayer[y % 8][x % 8] - 63;
          index = Nearest(table, 2, std::clamp(2 * p.r + o, 0, 510), std::clamp(2 * p.g + o, 0, 510),
                          std::clamp(2 * p.b + o, 0, 510));
        }
        indices.push_back(index);
      }
    }
    return indices;
  }
  std::vector<std::array<int, 3>> values;
  for (const Rgb& p : pixels) values.push_back({p.r, p.g, p.b});
  return ReferenceDiffusion<3>(width, height, values, dither == Dither::Atkinson ? kAtkinson : kFloydSteinberg,
                               [&table](std::array<int, 3>& v, std::array<int, 3>& e) {
                                 for (int& c : v) c = std::clamp(c, 0, 255);
                                 const int i = Nearest(table, 1, v[0], v[1], v[2]);
                                 const Rgb& t = table[static_cast<std::size_t>(i)];
                                 e = {v[0] - t.r, v[1] - t.g, v[2] - t.b};
                                 return i;
                               });
}

TEST(SixteenColourOptions, DitheringKeepsTheTableAndMatchesTheReference) {
  std::mt19937 random(3);
  for (const int width : {1, 2, 3, 8, 9, 31}) {
    const int height = 6;
    // Six levels a channel: far more than 16 colours, with ties between entries.
    const std::vector<Rgb> pixels = RandomPixels(random, static_cast<std::size_t>(width * height), 6);
    const TBitmap original = Picture24(width, height, pixels);
    for (const PaletteMethod method : {PaletteMethod::Frequent, PaletteMethod::MedianCut}) {
      ConversionOptions plain;
      plain.palette = method;
      const TBitmap undithered = ConvertTo16Colors(original, plain);
      for (const Dither dither : {Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered}) {
        SCOPED_TRACE("width " + std::to_string(width) + ", method " + std::to_string(static_cast<int>(method)) +
                     ", dither " + std::to_string(static_cast<int>(dither)));
        ConversionOptions options = plain;
        options.dither = dither;
        const TBitmap converted = ConvertTo16Colors(original, options);
        ASSERT_EQ(PaletteOf(converted), PaletteOf(undithered));
        EXPECT_EQ(Indices(converted), ReferenceSixteen(pixels, width, height, TableOf(converted), dither));
        if (width % 2 != 0) {
          for (int y = 0; y < height; ++y) EXPECT_EQ(RowBytes(converted, y)[static_cast<std::size_t>(width / 2)] & 0x0F, 0);
        }
      }
    }
  }
}

// Photograph-like pictures, a smooth gradient with noise, so that the dithered colours wander over
// much of the colour cube: at small odd sizes and on a picture large enough to be split into bands.
TEST(SixteenColourOptions, DitheringOfALargePictureMatchesTheReference) {
  std::mt19937 random(17);
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1, 5}, Size{2, 3}, Size{5, 1}, Size{7, 7}, Size{1601, 1311}}) {
    std::vector<Rgb> pixels;
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const auto level = [&](int base) { return static_cast<std::uint8_t>(std::clamp(base + noise(random), 0, 255)); };
        pixels.push_back({level(255 * x / size.width), level(255 * y / size.height), level(255 * (x + y) / (size.width + size.height))});
      }
    }
    const TBitmap original = Picture24(size.width, size.height, pixels);
    for (const PaletteMethod method : {PaletteMethod::Frequent, PaletteMethod::MedianCut}) {
      for (const Dither dither : {Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", method " +
                     std::to_string(static_cast<int>(method)) + ", dither " + std::to_string(static_cast<int>(dither)));
        ConversionOptions options;
        options.palette = method;
        options.dither = dither;
        const TBitmap converted = ConvertTo16Colors(original, options);
        EXPECT_EQ(Indices(converted), ReferenceSixteen(pixels, size.width, size.height, TableOf(converted), dither));
        if (size.width % 2 != 0) {
          bool padding = true;
          for (int y = 0; y < size.height; ++y) padding = padding && (RowBytes(converted, y)[static_cast<std::size_t>(size.width / 2)] & 0x0F) == 0;
          EXPECT_TRUE(padding);
        }
      }
    }
  }
}

TEST(SixteenColourOptions, APictureOfAtMostSixteenColoursStaysAsItIs) {
  std::mt19937 random(9);
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) {
    colours.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random())});
  }
  colours[4] = kWhite;  // also among the white entries a short table ends with
  colours[5] = {1, 2, 3};
  colours[6] = {2, 2, 3};  // neighbours one level apart
  for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{16}}) {
    std::vector<Rgb> pixels;
    for (int i = 0; i < 29 * 7; ++i) pixels.push_back(colours[random() % count]);
    const TBitmap original = Picture24(29, 7, pixels);
    for (const PaletteMethod method : {PaletteMethod::Frequent, PaletteMethod::MedianCut}) {
      for (const Dither dither : {Dither::None, Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered}) {
        SCOPED_TRACE(std::to_string(count) + " colours, method " + std::to_string(static_cast<int>(method)) +
                     ", dither " + std::to_string(static_cast<int>(dither)));
        ConversionOptions options;
        options.palette = method;
        options.dither = dither;
        const TBitmap converted = ConvertTo16Colors(original, options);
        for (int y = 0; y < 7; ++y) {
          for (int x = 0; x < 29; ++x) ASSERT_EQ(ShownColour(converted, x, y), pixels[static_cast<std::size_t>(y * 29 + x)]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
