#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "convert/conversions.h"
#include "test_pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

constexpr Conversion kAll[] = {Conversion::Monochrome, Conversion::SixteenColors, Conversion::Copy,
                               Conversion::Darken, Conversion::Invert};

TEST(ConversionRefusal, ChecksThePreconditionsInOrder) {
  const std::string notImported = "No original picture imported !";
  const std::string unsupported = "The format of the imported picture is not supported !";
  struct Case {
    Conversion conversion;
    bool imported, supported;
    TPixelFormat format;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {Conversion::Monochrome, true, true, pf1bit, "The original picture is already in 1 bpp format !"},
      {Conversion::Monochrome, true, true, pf4bit, std::nullopt},
      {Conversion::Monochrome, true, true, pf24bit, std::nullopt},
      {Conversion::Monochrome, true, true, pf8bit, ""},
      {Conversion::SixteenColors, true, true, pf4bit, "The original picture is already in 4 bpp format !"},
      {Conversion::SixteenColors, true, true, pf1bit, "The original picture is in 1 bpp format!"},
      {Conversion::SixteenColors, true, true, pf24bit, std::nullopt},
      {Conversion::SixteenColors, true, true, pf32bit, ""},
      {Conversion::Darken, true, true, pf1bit, "The original picture is not in 24 bpp format !"},
      {Conversion::Darken, true, true, pf4bit, "The original picture is not in 24 bpp format !"},
      {Conversion::Darken, true, true, pf24bit, std::nullopt},
      {Conversion::Copy, true, true, pf1bit, std::nullopt},
      {Conversion::Copy, true, true, pf4bit, std::nullopt},
      {Conversion::Invert, true, true, pf24bit, std::nullopt},
      {Conversion::Invert, true, true, pfDevice, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.conversion) << " format " << static_cast<int>(c.format));
    EXPECT_EQ(ConversionRefusal(c.conversion, c.imported, c.supported, c.format), c.refusal);
  }
  // Nothing imported comes first, then an unsupported picture, whatever the format.
  for (Conversion conversion : kAll) {
    for (TPixelFormat format : {pf1bit, pf4bit, pf24bit, pf8bit}) {
      EXPECT_EQ(ConversionRefusal(conversion, false, false, format), notImported);
      EXPECT_EQ(ConversionRefusal(conversion, false, true, format), notImported);
      EXPECT_EQ(ConversionRefusal(conversion, true, false, format), unsupported);
    }
  }
}

TEST(RunConversion, ReportsItsTextLeavesTheOriginalAndOnlyTheSixteenColourOneTouchesItsResult) {
  std::mt19937 random(8);
  const TBitmap trueColour = Picture24(5, 3, RandomPixels(random, 15, 5));
  const TBitmap sixteen = PictureIndexed(pf4bit, 5, 1, {{0, 0, 0, 0}, {250, 250, 250, 0}}, {0, 1, 1, 0, 1});
  const TBitmap two = PictureIndexed(pf1bit, 9, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {0, 1, 1, 0, 1, 0, 1, 1, 1});
  struct Case {
    Conversion conversion;
    const TBitmap* original;
    TPixelFormat resultFormat;
    std::string status;
  };
  const std::string inverted = "The color of the original picture have been inverted.";
  const std::vector<Case> cases = {
      {Conversion::Monochrome, &trueColour, pf1bit,
       "The original picture in 24 bpp format has been converted in 1 bpp format."},
      {Conversion::Monochrome, &sixteen, pf1bit,
       "The original picture in 4 bpp format has been converted in 1 bpp format."},
      {Conversion::SixteenColors, &trueColour, pf4bit,
       "The original picture in 24 bpp format has been converted in 4 bpp format."},
      {Conversion::Copy, &two, pf1bit, "Original image transfered."},
      {Conversion::Copy, &trueColour, pf24bit, "Original image transfered."},
      {Conversion::Darken, &trueColour, pf24bit,
       "The color of the converted image are 10% darker than the orginal image."},
      {Conversion::Invert, &sixteen, pf4bit, inverted},
      {Conversion::Invert, &two, pf1bit, inverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const auto before = AllRows(*c.original);
    SixteenColourResult result;
    result.LogicalPalette.palPalEntry[0] = {1, 2, 3, 0};
    result.PaletteEntryCount = 7;
    const ConversionOutput out = RunConversion(c.conversion, *c.original, result);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.picture.PixelFormat(), c.resultFormat);
    EXPECT_EQ(AllRows(*c.original), before);
    const bool touched = c.conversion == Conversion::SixteenColors;
    EXPECT_EQ(result.PaletteEntryCount, touched ? 16 : 7);
    EXPECT_EQ(result.BitmapConverted4b.has_value(), touched);
    EXPECT_EQ(result.LogicalPalette.palPalEntry[0] == (tagPALETTEENTRY{1, 2, 3, 0}), !touched);
  }
}

}  // namespace
}  // namespace tarnwick
