/*
 * Runs conversions with default options over three small in-memory bitmaps, checking the pixel
 * format of each result and that the source rows stay unchanged; the result's colours are not
 * compared.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "convert/conversions.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

TEST(RunConversion, LeavesTheOriginalAndGivesThePictureOfTheConversion) {
  std::mt19937 random(8);
  const TBitmap trueColour = Picture24(5, 3, RandomPixels(random, 15, 5));
  const TBitmap sixteen = PictureOf(pf4bit, 5, 1, {{0, 0, 0, 0}, {250, 250, 250, 0}}, {0, 1, 1, 0, 1});
  // Nine pixels at one bit each need a second byte, so the row does not end on a byte boundary.
  const TBitmap two = PictureOf(pf1bit, 9, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {0, 1, 1, 0, 1, 0, 1, 1, 1});
  struct Case {
    Conversion conversion;
    const TBitmap* original;
    TPixelFormat resultFormat;
  };
  // Monochrome and SixteenColors fix the result format; Copy, Darken and Invert are expected to
  // keep the source's.
  const std::vector<Case> cases = {
      {Conversion::Monochrome, &trueColour, pf1bit}, {Conversion::Monochrome, &sixteen, pf1bit},
      {Conversion::SixteenColors, &trueColour, pf4bit}, {Conversion::Copy, &two, pf1bit},
      {Conversion::Copy, &trueColour, pf24bit},        {Conversion::Darken, &trueColour, pf24bit},
      {Conversion::Invert, &sixteen, pf4bit},          {Conversion::Invert, &two, pf1bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.conversion) << " from " << static_cast<int>(c.original->PixelFormat()));
    // Taken before the conversion, so a write into the source's pixels would show in the last
    // comparison.
    const auto before = AllRows(*c.original);
    const TBitmap converted = RunConversion(c.conversion, *c.original);
    EXPECT_EQ(converted.PixelFormat(), c.resultFormat);
    EXPECT_EQ(AllRows(*c.original), before);
  }
}

}  // namespace
}  // namespace tarnwick
