/*
 * Checks the reduction of a picture to one bit per pixel: a pixel turns black when the truncated
 * mean of its red, green and blue lies below a threshold, which is 128 for 24-bit pictures and 200
 * for 16-colour ones. Small pictures are held against row bytes worked out by hand. Random
 * pictures of several widths are held against a reference drawn pixel by pixel, which covers rows
 * that end at different places in a byte.
 */
#include <gtest/gtest.h>

#include <random>

#include "convert/conversions.h"
#include "tests/support/canvas.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

TEST(Monochrome, ThresholdsTrueColourPixelsAtGreyLevel128) {
  // Grey levels 85, 128, 127, 170 and (127, 127, 129) -> 127.
  const TBitmap original = Picture24(5, 1, {kRed, {128, 128, 128}, {127, 128, 128}, {255, 255, 0}, {127, 127, 129}});
  const TBitmap result = ConvertToMonochrome(original);
  EXPECT_EQ(result.PixelFormat(), pf1bit);
  EXPECT_EQ(*result.Palette(), DefaultPalette2());
  // The first pixel is the highest bit: black, white, black, white, black gives 0101 0000 = 0x50.
  // The other three bytes are padding.
  EXPECT_EQ(RowBytes(result, 0), (Bytes{0x50, 0, 0, 0}));
}

TEST(Monochrome, ThresholdsSixteenColourPixelsAtGreyLevel200OfTheirOwnPalette) {
  // Grey levels 0, 200, 200, 170, 199, 200: yellow turns black here, white at 24 bpp.
  const TPaletteEntries palette = {{0, 0, 0, 0}, {200, 200, 200, 0}, {199, 200, 200, 0}, {255, 255, 0, 0}};
  const TBitmap original = PictureOf(pf4bit, 6, 1, palette, {0, 1, 1, 3, 2, 1});
  ASSERT_EQ(RowBytes(original, 0), (Bytes{0x01, 0x13, 0x21, 0}));
  const TBitmap result = ConvertToMonochrome(original);
  EXPECT_EQ(result.PixelFormat(), pf1bit);
  EXPECT_EQ(*result.Palette(), DefaultPalette2());
  // Indices 0, 1, 1, 3, 2, 1 give the bits 0110 01, so 0x64. Entry 2 lies just under the edge: 599
  // / 3 is cut to 199 and turns black.
  EXPECT_EQ(RowBytes(result, 0), (Bytes{0x64, 0, 0, 0}));
}

TEST(Monochrome, ReadsAnIndexPastAShortPaletteAsBlack) {
  // White first and black second: the result still holds white as 1. Indices 2 and 15 have no
  // entry and come out black.
  const TBitmap original = PictureOf(pf4bit, 4, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}}, {0, 2, 1, 15});
  EXPECT_EQ(RowBytes(ConvertToMonochrome(original), 0), (Bytes{0x80, 0, 0, 0}));
}

// The result built the slow way: one canvas call per pixel, black below the threshold.
TBitmap CanvasReference(const TBitmap& original, const std::vector<Rgb>& colours, int threshold) {
  TBitmap expected;
  expected.SetPixelFormat(pf1bit);
  expected.SetHeight(original.Height());
  expected.SetWidth(original.Width());
  for (int y = 0; y < original.Height(); ++y) {
    for (int x = 0; x < original.Width(); ++x) {
      // The colours run row by row, so the vector must hold width x height of them.
      const Rgb& c = colours[static_cast<std::size_t>(y * original.Width() + x)];
      // Integer division cuts the mean: a sum of 383 gives 127, black at a threshold of 128, while
      // 384 gives 128 and is white.
      testing::SetPixel(expected, x, y, (c.r + c.g + c.b) / 3 < threshold ? 0 : 0xFFFFFF);
    }
  }
  return expected;
}

TEST(Monochrome, MatchesOneCanvasCallPerPixelAtEveryWidth) {
  std::mt19937 random(7);
  // Some entries sit at the threshold: (201, 199, 200) and (220, 220, 160) reach 200 exactly and
  // turn white, (250, 250, 90) gives 196 and turns black.
  const TPaletteEntries palette = {{0, 0, 0, 0},       {255, 255, 255, 0}, {200, 200, 200, 0}, {199, 200, 200, 0},
                                   {250, 250, 90, 0},  {10, 220, 250, 0},  {90, 90, 90, 0},    {255, 0, 0, 0},
                                   {128, 128, 128, 0}, {240, 240, 240, 0}, {0, 0, 255, 0},     {201, 199, 200, 0},
                                   {30, 30, 30, 0},    {220, 220, 160, 0}, {5, 250, 250, 0},   {180, 180, 180, 0}};
  // Rows end just before, on and just after a byte boundary; width 33 needs more than four bytes
  // of pixels.
  for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33}) {
    SCOPED_TRACE(width);
    const int height = 3;
    const std::vector<Rgb> pixels = RandomPixels(random, static_cast<std::size_t>(width * height), 9);
    const TBitmap trueColour = Picture24(width, height, pixels);
    EXPECT_EQ(AllRows(ConvertToMonochrome(trueColour)), AllRows(CanvasReference(trueColour, pixels, 128)));

    std::vector<std::uint32_t> indices(static_cast<std::size_t>(width * height));
    std::vector<Rgb> colours(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<std::uint32_t>(random() % 16);
      colours[i] = {palette[indices[i]].peRed, palette[indices[i]].peGreen, palette[indices[i]].peBlue};
    }
    const TBitmap sixteen = PictureOf(pf4bit, width, height, palette, indices);
    EXPECT_EQ(AllRows(ConvertToMonochrome(sixteen)), AllRows(CanvasReference(sixteen, colours, 200)));
  }
}

}  // namespace
}  // namespace tarnwick
