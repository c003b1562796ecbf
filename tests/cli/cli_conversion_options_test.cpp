// tarnwick-cli convert's conversion options: each one end to end gives the picture the core gives
// with it, and every option given where it does not apply is a usage error.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/conversions.h"
#include "picture/bitmap.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/write_file.h"

namespace tarnwick {
namespace {

using namespace testing;

// Each row's options go two ways, once as command line words to the program and once as a
// ConversionOptions to RunConversion in this process. The two pictures must match, so a word
// parsed to the wrong value or dropped on the way shows as a difference in the palette or the
// rows.
TEST_F(CliTest, ConversionOptionsGiveTheCoresPictureWithThem) {
  // A smooth colour ramp: every option changes something in it.
  const TBitmap ramp = PictureOf(pf24bit, 37, 9, {}, [](int x, int y) {
    // The factors keep each channel within its byte over 37 x 9 pixels: x * 7 ends at 252, y * 28
    // at 224, and 255 - x * 6 falls to 39. A larger picture would carry one channel into the next.
    return static_cast<std::uint32_t>((x * 7) << 16 | (y * 28) << 8 | (255 - x * 6));
  });
  // x + y runs from 0 to 16, so all 16 table entries occur and only the last corner wraps back to
  // 0.
  const TBitmap indexed = PictureOf(pf4bit, 13, 5, Greys(16), [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 16); });
  // 64 colours spread over the cube, for the 16-colour table.
  std::mt19937 random(4);
  // The generator's fixed seed gives the same numbers on each run, and the pixel count passed to
  // RandomPixels has to equal width times height, here 333.
  const TBitmap noise = Picture24(37, 9, RandomPixels(random, 37 * 9, 4));
  SaveBmp(ramp, Path("ramp.bmp"));
  SaveBmp(noise, Path("noise.bmp"));
  SaveBmp(indexed, Path("indexed.bmp"));
  struct Case {
    std::vector<std::string> args;
    // Must point at ramp, noise or indexed above, because the loop finds the file name by
    // comparing this address.
    const TBitmap* picture;
    Conversion conversion;
    ConversionOptions options;
  };
  // Sets all four fields, so a row states its full expectation. An empty threshold, written {} in
  // the rows, stands for a line without --threshold.
  const auto options = [](std::optional<int> threshold, GreyRule grey, Dither dither, PaletteMethod palette) {
    ConversionOptions o;
    o.threshold = threshold;
    o.grey = grey;
    o.dither = dither;
    o.palette = palette;
    return o;
  };
  const GreyRule average = GreyRule::Average;
  const PaletteMethod frequent = PaletteMethod::Frequent;
  // The rows mix the two spellings of a value, "--threshold 90" and "--threshold=0", and take in
  // both ends of the threshold's range, 0 and 255. Where a line leaves an option out, the
  // expectation holds average, no dithering or frequent, which are thus the defaults being
  // checked.
  const std::vector<Case> cases = {
      {{"--mono", "--threshold", "90"}, &ramp, Conversion::Monochrome, options(90, average, Dither::None, frequent)},
      {{"--mono", "--threshold=0"}, &ramp, Conversion::Monochrome, options(0, average, Dither::None, frequent)},
      {{"--mono", "--grey", "luma"}, &ramp, Conversion::Monochrome, options({}, GreyRule::Luma, Dither::None, frequent)},
      {{"--mono", "--grey=average", "--threshold", "255"}, &ramp, Conversion::Monochrome,
       options(255, average, Dither::None, frequent)},
      {{"--mono", "--dither", "floyd-steinberg"}, &ramp, Conversion::Monochrome,
       options({}, average, Dither::FloydSteinberg, frequent)},
      {{"--mono", "--dither", "atkinson", "--grey", "luma", "--threshold", "100"}, &ramp, Conversion::Monochrome,
       options(100, GreyRule::Luma, Dither::Atkinson, frequent)},
      {{"--mono", "--dither=ordered"}, &ramp, Conversion::Monochrome, options({}, average, Dither::Ordered, frequent)},
      {{"--mono", "--dither", "floyd-steinberg"}, &indexed, Conversion::Monochrome,
       options({}, average, Dither::FloydSteinberg, frequent)},
      {{"--mono", "--threshold", "120"}, &indexed, Conversion::Monochrome, options(120, average, Dither::None, frequent)},
      {{"--16", "--dither", "floyd-steinberg"}, &noise, Conversion::SixteenColors,
       options({}, average, Dither::FloydSteinberg, frequent)},
      {{"--16", "--dither", "atkinson"}, &noise, Conversion::SixteenColors, options({}, average, Dither::Atkinson, frequent)},
      {{"--16", "--palette-method", "median-cut"}, &noise, Conversion::SixteenColors,
       options({}, average, Dither::None, PaletteMethod::MedianCut)},
      {{"--16", "--palette-method=frequent", "--dither", "ordered"}, &noise, Conversion::SixteenColors,
       options({}, average, Dither::Ordered, frequent)},
      {{"--16", "--palette-method", "median-cut", "--dither", "floyd-steinberg"}, &noise, Conversion::SixteenColors,
       options({}, average, Dither::FloydSteinberg, PaletteMethod::MedianCut)},
  };
  for (const Case& c : cases) {
    // The choice goes by address, not content. A fourth picture added to the table without a
    // branch here would run on indexed.bmp and be compared with the wrong source.
    std::vector<std::string> args = {"convert", c.picture == &ramp    ? "ramp.bmp"
                                                : c.picture == &noise ? "noise.bmp"
                                                                      : "indexed.bmp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Rows share one output name, so --force lets each replace the picture the row before it left.
    args.insert(args.end(), {"--bmp", "out.bmp", "--force"});
    SCOPED_TRACE(CommandLine(args));
    const ProgramRun run = Cli(args);
    // Ends the test at the first failed run; going on would compare the previous row's out.bmp
    // with this row's expectation.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TBitmap expected = RunConversion(c.conversion, *c.picture, c.options);
    const TBitmap written = LoadedPicture(Path("out.bmp"));
    // The palette is compared as well as the rows, since equal indices into different tables would
    // be different pictures.
    EXPECT_EQ(PaletteOf(written), PaletteOf(expected));
    // The check after this one looks at rows alone, so a row whose option only altered the palette
    // would fail it. A new row needs a picture in which the option moves at least one pixel value.
    EXPECT_EQ(AllRows(written), AllRows(expected));
    // The option changes the picture.
    EXPECT_NE(AllRows(written), AllRows(RunConversion(c.conversion, *c.picture)));
  }
}

TEST_F(CliTest, ConversionOptionsWhereTheyDoNotApplyAreUsageErrors) {
  const std::vector<std::string> out = {"pic.bmp", "--bmp", "out.bmp"};
  // Takes its list by value so that it can add to both ends: {"--16", "--threshold", "100"}
  // becomes convert --16 --threshold 100 pic.bmp --bmp out.bmp. The hex rows are written out in
  // full because this puts convert first.
  const auto line = [&out](std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    args.insert(args.end(), out.begin(), out.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // An option is refused for being present, not for its value: --darken with --palette-method
  // frequent fails although frequent is the default. "0128" and "+5" are in range as numbers, so
  // their spelling alone is refused, and "-1" is read as the threshold's value rather than as
  // another option. No dithering is asked for by leaving --dither out, hence "none" is refused,
  // and "Ordered" shows that case counts.
  const std::vector<Case> cases = {
      {line({"--16", "--threshold", "100"}), "--threshold applies to --mono"},
      {line({"--copy", "--threshold", "100"}), "--threshold applies to --mono"},
      {line({"--16", "--grey", "average"}), "--grey applies to --mono and the grey4 and grey8 layouts"},
      {line({"--invert", "--grey", "luma"}), "--grey applies to --mono and the grey4 and grey8 layouts"},
      {line({"--mono", "--palette-method", "median-cut"}), "--palette-method applies to --16"},
      {line({"--darken", "--palette-method", "frequent"}), "--palette-method applies to --16"},
      {line({"--copy", "--dither", "ordered"}), "--dither applies to --mono and --16"},
      {line({"--darken", "--dither", "atkinson"}), "--dither applies to --mono and --16"},
      {line({"--mono", "--threshold", "256"}), "--threshold takes a grey level from 0 to 255, not \"256\""},
      {line({"--mono", "--threshold", "-1"}), "--threshold takes a grey level from 0 to 255, not \"-1\""},
      {line({"--mono", "--threshold", "12a"}), "--threshold takes a grey level from 0 to 255, not \"12a\""},
      {line({"--mono", "--threshold", "0128"}), "--threshold takes a grey level from 0 to 255, not \"0128\""},
      {line({"--mono", "--threshold", "+5"}), "--threshold takes a grey level from 0 to 255, not \"+5\""},
      {line({"--mono", "--threshold="}), "option --threshold needs a non-empty value"},
      {line({"--mono", "--threshold", "1", "--threshold", "2"}), "option --threshold is given twice"},
      {line({"--mono", "--grey", "lightness"}), "--grey takes average or luma, not \"lightness\""},
      {line({"--mono", "--dither", "none"}), "--dither takes floyd-steinberg, atkinson or ordered, not \"none\""},
      {line({"--16", "--dither", "Ordered"}), "--dither takes floyd-steinberg, atkinson or ordered, not \"Ordered\""},
      {line({"--16", "--dither", "ordered", "--dither", "atkinson"}), "option --dither is given twice"},
      {line({"--16", "--palette-method", "octree"}), "--palette-method takes frequent or median-cut, not \"octree\""},
      {line({"--16", "--palette-method", "frequent", "--palette-method=median-cut"}),
       "option --palette-method is given twice"},
      {line({"--dither", "ordered"}), "convert needs one of --mono, --16, --copy, --darken, --invert"},
      {{"hex", "pic.bmp", "-o", "out.txt", "--dither", "ordered"}, "option --dither does not apply to hex"},
      {{"hex", "pic.bmp", "-o", "out.txt", "--threshold", "5"}, "option --threshold does not apply to hex"},
  };
  for (const Case& c : cases) ExpectRefusedCommandLine(c.args, c.reason);
}

TEST_F(CliTest, HelpNamesTheConversionOptions) {
  // The help is searched on standard output for plain substrings, so its order and layout may
  // change freely, but an option must keep its placeholder, as in "--threshold N".
  const ProgramRun run = Cli({"--help"});
  ASSERT_EQ(run.exitCode, 0);
  for (const char* option : {"--threshold N", "--grey RULE", "--dither METHOD", "--palette-method METHOD", "floyd-steinberg",
                             "atkinson", "ordered", "median-cut", "luma"}) {
    // Does not stop at a missing name, so one run reports all that are absent.
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace tarnwick
