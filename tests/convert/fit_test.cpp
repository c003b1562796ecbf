#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "convert/fit.h"
#include "picture/image_error.h"
#include "tests/support/error_text.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

const TPaletteEntries kTwoColours = {{10, 20, 30, 0}, {200, 100, 50, 0}};

TPaletteEntries OwnSixteen() {
  TPaletteEntries table;
  for (unsigned i = 0; i < 16; ++i) table.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(200 - i * 9), 44, 0});
  return table;
}

// A picture of random pixels (indices at 1 and 4 bpp, colours at 24) with the bits after each
// row's last pixel set, as a file may hold them: a result must not keep them.
TBitmap RandomPicture(std::mt19937& random, TPixelFormat format, int width, int height) {
  const TPaletteEntries table = format == pf1bit ? kTwoColours : format == pf4bit ? OwnSixteen() : TPaletteEntries{};
  const std::uint32_t values = format == pf1bit ? 2 : format == pf4bit ? 16 : 1u << 24;
  TBitmap picture = PictureOf(format, width, height, table, [&](int, int) { return static_cast<std::uint32_t>(random() % values); });
  const auto rowBits = static_cast<std::size_t>(width) * static_cast<std::size_t>(picture.BitsPerPixel());
  if (rowBits % 8 != 0) {
    for (int y = 0; y < height; ++y) picture.ScanLine(y)[rowBits / 8] |= static_cast<std::uint8_t>(0xFF >> rowBits % 8);
  }
  return picture;
}

// The picture `width` x `height` whose pixel (x, y) is the original's pixel at(x, y): same format
// and table, padding and free bits 0.
TBitmap Expected(const TBitmap& original, int width, int height, const std::function<std::pair<int, int>(int, int)>& at) {
  return PictureOf(original.PixelFormat(), width, height, PaletteOf(original), [&](int x, int y) {
    const auto [sx, sy] = at(x, y);
    return PixelAt(original, sx, sy);
  });
}

FitSteps Steps(std::function<void(FitSteps&)> set) {
  FitSteps steps;
  set(steps);
  return steps;
}

// Which way is clockwise, and which is left-right, on a picture small enough to read:
//   A B C        rotate 90: D A    flip h: C B A    flip v: D E F
//   D E F                   E B            F E D            A B C
//                           F C
TEST(FitPicture, RotatesClockwiseAndFlipsAsTheNamesSay) {
  const std::vector<std::uint32_t> abcdef = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
  const TBitmap original = PictureOf(pf24bit, 3, 2, {}, abcdef);
  struct Case {
    const char* name;
    FitSteps steps;
    int width, height;
    std::vector<std::uint32_t> pixels;
  };
  const Case cases[] = {
      {"rotate 90", Steps([](FitSteps& s) { s.rotate = 90; }), 2, 3, {0xD, 0xA, 0xE, 0xB, 0xF, 0xC}},
      {"rotate 180", Steps([](FitSteps& s) { s.rotate = 180; }), 3, 2, {0xF, 0xE, 0xD, 0xC, 0xB, 0xA}},
      {"rotate 270", Steps([](FitSteps& s) { s.rotate = 270; }), 2, 3, {0xC, 0xF, 0xB, 0xE, 0xA, 0xD}},
      {"flip h", Steps([](FitSteps& s) { s.flip = Flip::Horizontal; }), 3, 2, {0xC, 0xB, 0xA, 0xF, 0xE, 0xD}},
      {"flip v", Steps([](FitSteps& s) { s.flip = Flip::Vertical; }), 3, 2, {0xD, 0xE, 0xF, 0xA, 0xB, 0xC}},
      // The flip comes after the rotation: D A / E B / F C mirrored left-right.
      {"rotate 90, flip h", Steps([](FitSteps& s) { s.rotate = 90; s.flip = Flip::Horizontal; }), 2, 3,
       {0xA, 0xD, 0xB, 0xE, 0xC, 0xF}},
      {"rotate 90, flip v", Steps([](FitSteps& s) { s.rotate = 90; s.flip = Flip::Vertical; }), 2, 3,
       {0xF, 0xC, 0xE, 0xB, 0xD, 0xA}},
      {"crop 2x1+1+1", Steps([](FitSteps& s) { s.crop = CropArea{2, 1, 1, 1}; }), 2, 1, {0xE, 0xF}},
      // The crop comes first: E F turned.
      {"crop 2x1+1+1, rotate 270", Steps([](FitSteps& s) { s.crop = CropArea{2, 1, 1, 1}; s.rotate = 270; }), 1, 2,
       {0xF, 0xE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSamePicture(FitPicture(original, c.steps), PictureOf(pf24bit, c.width, c.height, {}, c.pixels));
  }
}

// Every orientation with and without a crop, at 1, 4 and 24 bpp and widths whose rows end inside a
// byte: every pixel where it belongs, the format and table kept, padding and free bits 0.
TEST(FitPicture, CropRotateAndFlipRepackEveryPixelBitExactly) {
  std::mt19937 random(7);
  struct Turn {
    int rotate;
    std::optional<Flip> flip;
  };
  const Turn turns[] = {{0, std::nullopt}, {0, Flip::Horizontal}, {0, Flip::Vertical}, {90, std::nullopt},
                        {90, Flip::Horizontal}, {180, std::nullopt}, {180, Flip::Vertical}, {270, std::nullopt},
                        {270, Flip::Horizontal}, {270, Flip::Vertical}};
  for (TPixelFormat format : {pf1bit, pf4bit, pf24bit}) {
    for (int width : {1, 7, 9, 13, 70}) {
      const int height = width == 70 ? 67 : 5;  // larger than a tile of the turned copy
      const TBitmap original = RandomPicture(random, format, width, height);
      for (const std::optional<CropArea> crop : {std::optional<CropArea>{}, std::optional<CropArea>{CropArea{
                                                     std::max(1, width - 3), 3, std::min(width - 1, 2), 1}}}) {
        const CropArea area = crop.value_or(CropArea{width, height, 0, 0});
        for (const Turn& t : turns) {
          SCOPED_TRACE("format " + std::to_string(format) + ", " + std::to_string(width) + "x" + std::to_string(height) +
                       (crop ? ", crop " + CropText(*crop) : "") + ", rotate " + std::to_string(t.rotate) +
                       (t.flip ? (*t.flip == Flip::Horizontal ? ", flip h" : ", flip v") : ""));
          FitSteps steps;
          steps.crop = crop;
          steps.rotate = t.rotate;
          steps.flip = t.flip;
          const bool turned = t.rotate == 90 || t.rotate == 270;
          const int w = turned ? area.height : area.width;
          const int h = turned ? area.width : area.height;
          // Straight from the definitions: rotated clockwise, then mirrored.
          const auto rotated = [&](int x, int y) -> std::pair<int, int> {
            switch (t.rotate) {
              case 90: return {y, area.height - 1 - x};
              case 180: return {area.width - 1 - x, area.height - 1 - y};
              case 270: return {area.width - 1 - y, x};
              default: return {x, y};
            }
          };
          const TBitmap expected = Expected(original, w, h, [&](int x, int y) {
            if (t.flip == Flip::Horizontal) x = w - 1 - x;
            if (t.flip == Flip::Vertical) y = h - 1 - y;
            const auto [u, v] = rotated(x, y);
            return std::pair{area.x + u, area.y + v};
          });
          // No step at all gives the picture itself, free bits and all.
          ExpectSamePicture(FitPicture(original, steps), steps.Empty() ? original : expected);
        }
      }
    }
  }
}

TEST(FitPicture, RefusesACropOutsideThePictureWithItsMeasures) {
  const TBitmap original = NewPicture(pf24bit, 100, 80);
  struct Case {
    CropArea crop;
    std::string message;
  };
  const Case cases[] = {
      {{50, 50, 60, 0}, "the crop 50x50+60+0 lies outside the 100x80 picture"},
      {{100, 81, 0, 0}, "the crop 100x81+0+0 lies outside the 100x80 picture"},
      {{1, 1, 100, 0}, "the crop 1x1+100+0 lies outside the 100x80 picture"},
      {{2147483647, 1, 2147483647, 0}, "the crop 2147483647x1+2147483647+0 lies outside the 100x80 picture"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorText<EFitRefused>([&] { FitPicture(original, Steps([&](FitSteps& s) { s.crop = c.crop; })); }),
              c.message);
  }
  // The edges themselves are inside.
  EXPECT_EQ(FitPicture(original, Steps([](FitSteps& s) { s.crop = CropArea{100, 80, 0, 0}; })).Width(), 100);
  EXPECT_EQ(FitPicture(original, Steps([](FitSteps& s) { s.crop = CropArea{1, 1, 99, 79}; })).Height(), 1);
}

TEST(FitPicture, WithoutStepsGivesThePictureItself) {
  std::mt19937 random(3);
  const TBitmap original = RandomPicture(random, pf4bit, 9, 4);
  ExpectSamePicture(FitPicture(original, FitSteps{}), original);
  FitSteps onlyBackground;
  onlyBackground.background = kBlackColour;
  ExpectSamePicture(FitPicture(original, onlyBackground), original);
}

// The nearest pixel keeps indices and the table: doubled pixels when growing by 2, the middle one
// of three when shrinking by 3, at odd widths.
TEST(FitPicture, NearestResizeKeepsHardPixelsAndTheFormat) {
  std::mt19937 random(11);
  for (TPixelFormat format : {pf1bit, pf4bit, pf24bit}) {
    for (int width : {7, 9, 13}) {
      SCOPED_TRACE("format " + std::to_string(format) + ", width " + std::to_string(width));
      const TBitmap original = RandomPicture(random, format, width, 6);
      FitSteps grow;
      grow.resize = ResizeTo{2 * width, 12};
      grow.filter = ResizeFilter::Nearest;
      ExpectSamePicture(FitPicture(original, grow),
                        Expected(original, 2 * width, 12, [](int x, int y) { return std::pair{x / 2, y / 2}; }));
      FitSteps shrink;
      shrink.resize = ResizeTo{width, 2};
      shrink.filter = ResizeFilter::Nearest;
      shrink.fit = FitMode::Stretch;
      ExpectSamePicture(FitPicture(original, shrink),
                        Expected(original, width, 2, [](int x, int y) { return std::pair{x, 3 * y + 1}; }));
    }
  }
}

// --fit contain pads with the background: an index of the table that holds it, or, when the table
// has none, the picture becomes 24 bpp.
TEST(FitPicture, NearestContainPadsAnIndexedPictureWithTheBackgroundsIndexOrIn24Bits) {
  const TBitmap original = PictureOf(pf1bit, 4, 2, kTwoColours, {0, 1, 1, 0, 1, 0, 0, 1});
  FitSteps steps;
  steps.resize = ResizeTo{8, 8};  // 8 x 4 centred: two rows above and below
  steps.filter = ResizeFilter::Nearest;
  steps.background = {200, 100, 50};  // entry 1
  const auto doubled = [&](int x, int y) -> std::uint32_t {
    return y < 2 || y >= 6 ? 1 : PixelAt(original, x / 2, (y - 2) / 2);
  };
  ExpectSamePicture(FitPicture(original, steps), PictureOf(pf1bit, 8, 8, kTwoColours, doubled));

  steps.background = {1, 2, 3};
  const TBitmap padded = FitPicture(original, steps);
  ASSERT_EQ(padded.PixelFormat(), pf24bit);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const Rgb expected = y < 2 || y >= 6 ? Rgb{1, 2, 3} : ShownColour(original, x / 2, (y - 2) / 2);
      EXPECT_EQ(ColourAt(padded, x, y), expected) << x << "," << y;
    }
  }
}

// A job is planned from a picture's headers: the size and format the fitting gives must be the
// ones FitPicture gives, for every kind of step, padding and table.
TEST(FitPicture, ItsShapeIsKnownWithoutThePixels) {
  std::mt19937 random(7);
  const std::vector<FitSteps> cases = {
      {},
      Steps([](FitSteps& s) { s.crop = CropArea{3, 2, 1, 1}; }),
      Steps([](FitSteps& s) { s.rotate = 90; s.flip = Flip::Vertical; }),
      Steps([](FitSteps& s) { s.crop = CropArea{5, 3, 0, 1}; s.rotate = 270; s.resize = ResizeTo{4, 0}; }),
      Steps([](FitSteps& s) { s.resize = ResizeTo{16, 16}; s.filter = ResizeFilter::Nearest; }),
      Steps([](FitSteps& s) { s.resize = ResizeTo{16, 16}; s.filter = ResizeFilter::Nearest; s.background = {200, 100, 50}; }),
      Steps([](FitSteps& s) { s.resize = ResizeTo{16, 16}; s.filter = ResizeFilter::Nearest; s.fit = FitMode::Cover; }),
      Steps([](FitSteps& s) { s.resize = ResizeTo{12, 10}; s.filter = ResizeFilter::Nearest; s.fit = FitMode::Stretch; }),
      Steps([](FitSteps& s) { s.resize = ResizeTo{0, 3}; }),
      Steps([](FitSteps& s) { s.resize = ResizeTo{9, 9}; s.fit = FitMode::Cover; }),
  };
  for (const TPixelFormat format : {pf1bit, pf4bit, pf24bit}) {
    const TBitmap picture = RandomPicture(random, format, 7, 5);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const TBitmap fitted = FitPicture(picture, cases[i]);
      const FittedShape shape = FitShapeOf(
          {7, 5, format, picture.BitsPerPixel(), picture.Palette() ? &*picture.Palette() : nullptr}, cases[i]);
      EXPECT_EQ(shape.width, fitted.Width()) << "case " << i << ", " << picture.BitsPerPixel() << " bpp";
      EXPECT_EQ(shape.height, fitted.Height()) << "case " << i << ", " << picture.BitsPerPixel() << " bpp";
      EXPECT_EQ(shape.format, fitted.PixelFormat()) << "case " << i << ", " << picture.BitsPerPixel() << " bpp";
    }
  }
  EXPECT_EQ(ErrorText<EFitRefused>([] {
              FitShapeOf({7, 5, pf24bit, 24, nullptr}, Steps([](FitSteps& s) { s.crop = CropArea{4, 4, 4, 0}; }));
            }),
            "the crop 4x4+4+0 lies outside the 7x5 picture");
}

// --- The smooth resize against a slow reference -------------------------------------------------

// One side of the reference: new pixel i covers the source interval [offset + i scale,
// offset + (i + 1) scale). Returns the weight of each source pixel, straight from the definitions:
// the overlap when shrinking, the bilinear blend around the centre when growing.
std::vector<std::vector<double>> ReferenceWeights(int source, int count, double offset, double scale) {
  std::vector<std::vector<double>> weights(static_cast<std::size_t>(count), std::vector<double>(static_cast<std::size_t>(source)));
  for (int i = 0; i < count; ++i) {
    std::vector<double>& w = weights[static_cast<std::size_t>(i)];
    if (scale >= 1) {
      const double lo = offset + i * scale;
      const double hi = lo + scale;
      for (int j = 0; j < source; ++j) w[static_cast<std::size_t>(j)] = std::max(0.0, std::min(hi, j + 1.0) - std::max(lo, double(j)));
    } else {
      const double centre = std::clamp(offset + (i + 0.5) * scale - 0.5, 0.0, source - 1.0);
      const int j = static_cast<int>(std::floor(centre));
      const double f = centre - j;
      w[static_cast<std::size_t>(j)] += 1 - f;
      if (f > 0) w[static_cast<std::size_t>(j + 1)] += f;
    }
  }
  return weights;
}

// Compares each channel of `actual` with the weighted average of `original` rounded to nearest; a
// value within rounding noise of a half may go either way.
void ExpectWeightedAverage(const TBitmap& actual, const TBitmap& original, int left, int top,
                           const std::vector<std::vector<double>>& wx, const std::vector<std::vector<double>>& wy) {
  int mismatches = 0;
  for (std::size_t i = 0; i < wy.size(); ++i) {
    for (std::size_t k = 0; k < wx.size(); ++k) {
      double sum[3] = {0, 0, 0};
      double total = 0;
      for (int y = 0; y < original.Height(); ++y) {
        for (int x = 0; x < original.Width(); ++x) {
          const double w = wx[k][static_cast<std::size_t>(x)] * wy[i][static_cast<std::size_t>(y)];
          if (w == 0) continue;
          const Rgb c = ShownColour(original, x, y);
          sum[0] += w * c.r;
          sum[1] += w * c.g;
          sum[2] += w * c.b;
          total += w;
        }
      }
      const Rgb got = ColourAt(actual, left + static_cast<int>(k), top + static_cast<int>(i));
      const int channels[3] = {got.r, got.g, got.b};
      for (int ch = 0; ch < 3; ++ch) {
        const double exact = sum[ch] / total;
        const bool ok = channels[ch] == static_cast<int>(std::floor(exact + 0.5 + 1e-9)) ||
                        channels[ch] == static_cast<int>(std::floor(exact + 0.5 - 1e-9));
        if (!ok && ++mismatches <= 5) ADD_FAILURE() << "pixel " << k << "," << i << " channel " << ch << ": " << channels[ch] << ", expected " << exact;
      }
    }
  }
}

TBitmap RandomColours(std::mt19937& random, int width, int height) {
  return Picture24(width, height, RandomPixels(random, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 256));
}

// Stretched to sizes with non-integer factors, shrinking, growing and one of each.
TEST(FitPicture, SmoothResizeIsTheExactAreaAverageOrBilinearBlendRounded) {
  std::mt19937 random(5);
  struct Case {
    int w, h, width, height;
  };
  const Case cases[] = {
      {37, 23, 10, 7}, {100, 50, 33, 17}, {13, 9, 5, 4}, {64, 48, 64, 48}, {31, 29, 30, 28},  // shrinking
      {3, 2, 7, 5},    {5, 4, 12, 13},                                                         // growing
      {41, 3, 9, 8},   {4, 37, 11, 6},                                                         // one of each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    const TBitmap original = RandomColours(random, c.w, c.h);
    FitSteps steps;
    steps.resize = ResizeTo{c.width, c.height};
    steps.fit = FitMode::Stretch;
    const TBitmap resized = FitPicture(original, steps);
    ASSERT_EQ(resized.Width(), c.width);
    ASSERT_EQ(resized.Height(), c.height);
    ExpectWeightedAverage(resized, original, 0, 0, ReferenceWeights(c.w, c.width, 0, double(c.w) / c.width),
                          ReferenceWeights(c.h, c.height, 0, double(c.h) / c.height));
  }
}

TEST(FitPicture, GrowingBlendsNeighboursWithAlignedCentres) {
  // Centres of the new pixels at -0.25, 0.25, 0.75, 1.25 source pixels: clamped, a quarter, three
  // quarters, clamped.
  const TBitmap original = Picture24(2, 1, {{0, 0, 0}, {255, 100, 8}});
  FitSteps steps;
  steps.resize = ResizeTo{4, 1};
  steps.fit = FitMode::Stretch;
  const TBitmap grown = FitPicture(original, steps);
  ExpectSamePicture(grown, Picture24(4, 1, {{0, 0, 0}, {64, 25, 2}, {191, 75, 6}, {255, 100, 8}}));
}

// A 1 or 4 bpp picture is resized through its colours: the same as its 24 bpp copy.
TEST(FitPicture, SmoothResizeOfAnIndexedPictureIsThatOfItsColours) {
  std::mt19937 random(9);
  for (TPixelFormat format : {pf1bit, pf4bit}) {
    const TBitmap original = RandomPicture(random, format, 13, 7);
    const TBitmap colours = PictureOf(pf24bit, 13, 7, {}, [&](int x, int y) { return Rrggbb(ShownColour(original, x, y)); });
    for (const ResizeTo to : {ResizeTo{5, 3}, ResizeTo{20, 9}, ResizeTo{13, 7}}) {
      FitSteps steps;
      steps.resize = to;
      steps.fit = FitMode::Stretch;
      const TBitmap resized = FitPicture(original, steps);
      EXPECT_EQ(resized.PixelFormat(), pf24bit);
      ExpectSamePicture(resized, FitPicture(colours, steps));
    }
  }
}

// 100 x 50 into 64 x 64: contained, 64 x 32 with 16 rows of background above and below; covered,
// scaled to 128 x 64 and 32 columns cut off each side: the middle half of the picture.
TEST(FitPicture, ContainPadsEvenlyAndCoverCutsEvenly) {
  std::mt19937 random(13);
  const TBitmap original = RandomColours(random, 100, 50);
  FitSteps steps;
  steps.resize = ResizeTo{64, 64};
  steps.background = {1, 2, 3};
  const TBitmap contained = FitPicture(original, steps);
  ASSERT_EQ(contained.Width(), 64);
  ASSERT_EQ(contained.Height(), 64);
  for (int y : {0, 15, 48, 63}) {
    for (int x : {0, 31, 63}) EXPECT_EQ(ColourAt(contained, x, y), (Rgb{1, 2, 3})) << x << "," << y;
  }
  ExpectWeightedAverage(contained, original, 0, 16, ReferenceWeights(100, 64, 0, 100.0 / 64),
                        ReferenceWeights(50, 32, 0, 50.0 / 32));

  // Grown by 1.28 from source column 25 on: the blend at the cut edges takes the pixels beyond them.
  steps.fit = FitMode::Cover;
  ExpectWeightedAverage(FitPicture(original, steps), original, 0, 0, ReferenceWeights(100, 64, 25, 50.0 / 64),
                        ReferenceWeights(50, 64, 0, 50.0 / 64));
  // Shrunk, the area of a new pixel lies inside the part kept: the same as cropping it first.
  const TBitmap wide = RandomColours(random, 200, 100);
  FitSteps cover;
  cover.resize = ResizeTo{32, 32};
  cover.fit = FitMode::Cover;
  FitSteps middle;
  middle.crop = CropArea{100, 100, 50, 0};
  middle.resize = ResizeTo{32, 32};
  ExpectSamePicture(FitPicture(wide, cover), FitPicture(wide, middle));
  // A cut that is not a whole number of pixels: 100 x 50 into 30 x 20 keeps 75 x 50 from 12.5.
  steps.resize = ResizeTo{30, 20};
  ExpectWeightedAverage(FitPicture(original, steps), original, 0, 0, ReferenceWeights(100, 30, 12.5, 2.5),
                        ReferenceWeights(50, 20, 0, 2.5));
  // Tall into wide: 9 x 40 into 20 x 10 keeps 9 x 4.5 rows from row 17.75, both sides grown.
  const TBitmap tall = RandomColours(random, 9, 40);
  steps.resize = ResizeTo{20, 10};
  ExpectWeightedAverage(FitPicture(tall, steps), tall, 0, 0, ReferenceWeights(9, 20, 0, 0.45),
                        ReferenceWeights(40, 10, 17.75, 0.45));
}

TEST(FitPicture, ResizeSizesFollowTheProportions) {
  struct Case {
    int w, h;
    ResizeTo to;
    FitMode fit;
    int width, height;     // of the result
    int innerW, innerH;    // of the picture in it
  };
  const Case cases[] = {
      {100, 30, {50, 0}, FitMode::Contain, 50, 15, 50, 15},
      {100, 30, {0, 7}, FitMode::Contain, 23, 7, 23, 7},      // 23.33
      {100, 30, {0, 9}, FitMode::Contain, 30, 9, 30, 9},
      {3, 2, {0, 3}, FitMode::Contain, 5, 3, 5, 3},           // 4.5 rounds up
      {1000, 1, {10, 0}, FitMode::Contain, 10, 1, 10, 1},     // 0.01, at least 1
      {100, 50, {64, 64}, FitMode::Contain, 64, 64, 64, 32},
      {50, 100, {64, 64}, FitMode::Contain, 64, 64, 32, 64},
      {3, 2, {10, 10}, FitMode::Contain, 10, 10, 10, 7},      // 6.67
      {100, 50, {64, 64}, FitMode::Stretch, 64, 64, 64, 64},
      {100, 50, {64, 64}, FitMode::Cover, 64, 64, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.to.width) + "x" +
                 std::to_string(c.to.height));
    // Black on a white background: the picture's extent shows.
    const TBitmap original = PictureOf(pf24bit, c.w, c.h, {}, [](int, int) { return 0u; });
    FitSteps steps;
    steps.resize = c.to;
    steps.fit = c.fit;
    const TBitmap resized = FitPicture(original, steps);
    ASSERT_EQ(resized.Width(), c.width);
    ASSERT_EQ(resized.Height(), c.height);
    const int left = (c.width - c.innerW) / 2;
    const int top = (c.height - c.innerH) / 2;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= left && x < left + c.innerW && y >= top && y < top + c.innerH;
        EXPECT_EQ(ColourAt(resized, x, y), inside ? kBlack : kWhite) << x << "," << y;
      }
    }
  }
}

// A padding of an odd number of pixels cannot be split evenly: the picture sits at half of it
// rounded down from the left or top, so the extra column goes on the right and the extra row at
// the bottom. The same with either filter, and for a 1 bpp picture padded with an index.
TEST(FitPicture, ContainLeavesTheOddPaddingsExtraPixelRightAndBelow) {
  struct Case {
    int w, h;
    ResizeTo to;
    int left, top, innerW, innerH;  // where the picture lands
  };
  const Case cases[] = {
      {3, 2, {10, 10}, 0, 1, 10, 7},  // 3 rows of padding: 1 above, 2 below
      {2, 3, {10, 10}, 1, 0, 7, 10},  // 3 columns: 1 left, 2 right
      {1, 1, {4, 5}, 0, 0, 4, 4},     // 1 row: below
      {1, 1, {5, 4}, 0, 0, 4, 4},     // 1 column: on the right
      {4, 1, {9, 7}, 0, 2, 9, 2},     // 2.25 rows rounded to 2: 5 of padding, 2 above, 3 below
      {7, 3, {4, 5}, 0, 1, 4, 2},     // shrunk, 1.71 rows rounded to 2: 1 above, 2 below
      {3, 7, {5, 4}, 1, 0, 2, 4},     // the same across: 1 left, 2 right
  };
  for (const ResizeFilter filter : {ResizeFilter::Smooth, ResizeFilter::Nearest}) {
    for (const TPixelFormat format : {pf24bit, pf1bit}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " into " + std::to_string(c.to.width) + "x" +
                     std::to_string(c.to.height) + (filter == ResizeFilter::Nearest ? ", nearest" : ", smooth") +
                     (format == pf1bit ? ", 1 bpp" : ", 24 bpp"));
        // Colour (10, 20, 30) on the background (200, 100, 50): both entries of the 1 bpp table.
        const TBitmap original = format == pf1bit ? PictureOf(pf1bit, c.w, c.h, kTwoColours, [](int, int) { return 0u; })
                                                  : Picture24(c.w, c.h, std::vector<Rgb>(static_cast<std::size_t>(c.w * c.h), Rgb{10, 20, 30}));
        FitSteps steps;
        steps.resize = c.to;
        steps.filter = filter;
        steps.background = {200, 100, 50};
        const TBitmap fitted = FitPicture(original, steps);
        ASSERT_EQ(fitted.Width(), c.to.width);
        ASSERT_EQ(fitted.Height(), c.to.height);
        for (int y = 0; y < c.to.height; ++y) {
          for (int x = 0; x < c.to.width; ++x) {
            const bool inside = x >= c.left && x < c.left + c.innerW && y >= c.top && y < c.top + c.innerH;
            EXPECT_EQ(ShownColour(fitted, x, y), inside ? (Rgb{10, 20, 30}) : (Rgb{200, 100, 50})) << x << "," << y;
          }
        }
      }
    }
  }
}

// Sizes whose sums outgrow 32 bits: the same exact average.
TEST(FitPicture, LongSidesKeepTheAverageExact) {
  std::mt19937 random(17);
  const TBitmap original = RandomColours(random, 60013, 2);
  FitSteps steps;
  steps.resize = ResizeTo{3, 40009};
  steps.fit = FitMode::Stretch;
  const TBitmap resized = FitPicture(original, steps);
  // Each new pixel is the average of its third of each row, blended between the two rows.
  const TBitmap rows = FitPicture(original, Steps([](FitSteps& s) { s.resize = ResizeTo{3, 2}; s.fit = FitMode::Stretch; }));
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(ColourAt(resized, x, 0), ColourAt(rows, x, 0));
    EXPECT_EQ(ColourAt(resized, x, 40008), ColourAt(rows, x, 1));
  }
  std::vector<std::vector<double>> wx = ReferenceWeights(60013, 3, 0, 60013.0 / 3);
  std::vector<std::vector<double>> wy = ReferenceWeights(2, 40009, 0, 2.0 / 40009);
  wy = {wy[0], wy[1], wy[12345], wy[20004], wy[40008]};
  TBitmap picked = NewPicture(pf24bit, 3, 5);
  int row = 0;
  for (int y : {0, 1, 12345, 20004, 40008}) {
    for (int x = 0; x < 3; ++x) PutPixel(picked, x, row, Rrggbb(ColourAt(resized, x, y)));
    ++row;
  }
  ExpectWeightedAverage(picked, original, 0, 0, wx, wy);
}

TEST(FitPicture, RefusesResultsPastTheSizeLimitAndEmptyPictures) {
  const TBitmap original = NewPicture(pf24bit, 100, 50);
  for (const ResizeTo to : {ResizeTo{100000, 100000}, ResizeTo{2147483647, 1}, ResizeTo{0, 2147483647}}) {
    FitSteps steps;
    steps.resize = to;
    EXPECT_EQ(ErrorText<EImageError>([&] { FitPicture(original, steps); }), EImageError::TooLarge().what());
  }
  FitSteps nearest;
  nearest.resize = ResizeTo{100000, 100000};
  nearest.filter = ResizeFilter::Nearest;
  EXPECT_EQ(ErrorText<EImageError>([&] { FitPicture(NewPicture(pf1bit, 5, 5), nearest); }), EImageError::TooLarge().what());

  const TBitmap empty = TBitmap::MakeForDecoding(0, 5, 24, pf24bit, {}, {});
  EXPECT_EQ(ErrorText<EFitRefused>([&] { FitPicture(empty, Steps([](FitSteps& s) { s.resize = ResizeTo{4, 4}; })); }),
            "a picture of 0x5 pixels cannot be resized");
}

}  // namespace
}  // namespace tarnwick
