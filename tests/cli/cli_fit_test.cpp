// tarnwick-cli's fitting options: what hex and convert write with them, and the values and
// pictures they refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "convert/conversions.h"
#include "convert/fit.h"
#include "export/hex_file.h"
#include "picture/image_error.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Checks the fitting options by running the program on small saved pictures and comparing its
// output files, byte for byte, with what the library makes of the same pictures. The expected side
// loads the saved file, passes it through FitPicture with hand-filled FitSteps, applies the
// conversion where there is one, and formats the result. A change inside FitPicture therefore
// moves both sides together; what is pinned here is how options become steps, and in which order
// fitting and conversion run. The refusal tests instead compare exit status and messages, and
// check that no output is left behind.
class TarnwickCliFit : public CliTest {
 protected:
  void SetUp() override {
    // The fixed seed makes every run see the same noise. Both photos draw from this one generator,
    // so swapping the two lines changes their pixels, though no expected value depends on them.
    std::mt19937 random(21);
    SaveBmp(Picture24(100, 80, RandomPixels(random, 100 * 80, 256)), Path("photo.bmp"));
    SaveBmp(Picture24(40, 30, RandomPixels(random, 40 * 30, 256)), Path("small.bmp"));
    // A pixel is 1 where x * (y + 1) is a multiple of 3: every third column, plus the whole row y
    // = 2. The width of 13 leaves the last byte of a row partly used.
    SaveBmp(PictureOf(pf1bit, 13, 5, {}, [](int x, int y) { return static_cast<std::uint32_t>((x * y + x) % 3 == 0); }),
            Path("art.bmp"));
    WriteFileBytes(Path("pal8.bmp"), BmpBuilder().bitsPerPixel(8).colours(Greys(256)).pixels({7, 0, 0, 0}).bytes());
  }

  // `source` has to be the name as typed on the command line, not the full path from Path().
  std::string HexOf(const TBitmap& picture, const std::string& source) const {
    return exporting::FormatHexFile(exporting::HexDataOf(picture, source));
  }
  // Copies the bytes into a string so that they compare directly with ReadFileText.
  std::string BmpOf(const TBitmap& picture) const {
    const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
    return {bytes.begin(), bytes.end()};
  }
};

// The picture is fitted before the conversion: a photo made a 128 x 64 monochrome picture, padded
// with the background it was asked for.
TEST_F(TarnwickCliFit, ConvertFitsThePictureBeforeTheConversion) {
  const ProgramRun run = Cli({"convert", "--mono", "--resize", "128x64", "--background", "#102030", "--bmp", "out.bmp",
                              "--hex", "out.txt", "photo.bmp"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Members left unset keep the FitSteps defaults, so this also requires the program's defaults to
  // agree with them. Fitted whole, the 100x80 photo scales by 0.8 to 80x64, which leaves 48 of the
  // 128 columns to the background.
  FitSteps steps;
  steps.resize = ResizeTo{128, 64};
  steps.background = {0x10, 0x20, 0x30};
  const TBitmap expected = ConvertToMonochrome(FitPicture(LoadedPicture(Path("photo.bmp")), steps));
  // Guards the comparisons below: the source is 100 wide, so 128 shows that the expected picture
  // really was resized.
  ASSERT_EQ(expected.Width(), 128);
  EXPECT_EQ(ReadFileText(Path("out.bmp")), BmpOf(expected));
  EXPECT_EQ(ReadFileText(Path("out.txt")), HexOf(expected, "photo.bmp"));
}

// hex writes the fitted original: a 1 bpp picture cropped, turned and mirrored stays 1 bpp with its
// table; resized smoothly it is 24 bpp, which --mono then converts like any 24 bpp picture.
TEST_F(TarnwickCliFit, HexWritesTheFittedOriginalInItsFormat) {
  const TBitmap art = LoadedPicture(Path("art.bmp"));
  struct Case {
    std::vector<std::string> options;
    FitSteps steps;
  };
  FitSteps turned;
  // The order is width, height, x, y. Columns 1 to 11 and rows 1 to 4 just fit the 13x5 picture,
  // and the filled row y = 2 becomes the second of four, off centre.
  turned.crop = CropArea{11, 4, 1, 1};
  turned.rotate = 270;
  turned.flip = Flip::Vertical;
  FitSteps pixelArt;
  // A 0 stands for the size left out on the command line. 26 is twice the width of 13, so nearest
  // can repeat whole pixels.
  pixelArt.resize = ResizeTo{26, 0};
  pixelArt.filter = ResizeFilter::Nearest;
  FitSteps smooth;
  smooth.resize = ResizeTo{0, 3};
  const Case cases[] = {
      {{"--crop", "11x4+1+1", "--rotate", "270", "--flip", "v"}, turned},
      {{"--resize=26", "--filter=nearest"}, pixelArt},
      {{"--resize", "x3"}, smooth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    // Every case writes the same art.txt, hence --force.
    std::vector<std::string> args = {"hex", "art.bmp", "-o", "art.txt", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TBitmap fitted = FitPicture(art, c.steps);
    EXPECT_EQ(ReadFileText(Path("art.txt")), HexOf(fitted, "art.bmp"));
  }
  // The files matched these same fitted pictures above, so checking the format here settles it for
  // the program's output too.
  EXPECT_EQ(FitPicture(art, pixelArt).PixelFormat(), pf1bit);
  EXPECT_EQ(FitPicture(art, smooth).PixelFormat(), pf24bit);

  ASSERT_EQ(Cli({"convert", "--mono", "art.bmp", "--resize", "x3", "--bmp", "mono.bmp"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("mono.bmp")), BmpOf(ConvertToMonochrome(FitPicture(art, smooth))));
}

TEST_F(TarnwickCliFit, BadValuesAreRefusedBeforeAnythingIsRead) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<std::string> hex = {"hex", "photo.bmp", "-o", "a.txt"};
  // Starts from a fresh copy of a command line that is valid by itself, so the added options are
  // the sole reason for a refusal.
  const auto with = [&](std::vector<std::string> options) {
    std::vector<std::string> args = hex;
    args.insert(args.end(), options.begin(), options.end());
    return args;
  };
  const std::string crop = "--crop takes WxH+X+Y (W x H pixels from the pixel X, Y; W and H at least 1), not ";
  const std::string resize = "--resize takes WxH, W or xH, each size at least 1, not ";
  // Checks that need a companion option get a valid one: "--fit fill" comes with --resize 8x8, or
  // the missing size would be reported instead of the bad value.
  const std::vector<Case> cases = {
      {with({"--resize", "0x5"}), resize + "\"0x5\""},
      {with({"--resize", "64x"}), resize + "\"64x\""},
      {with({"--resize", "x0"}), resize + "\"x0\""},
      {with({"--resize", "-4"}), resize + "\"-4\""},
      {with({"--resize", "+4"}), resize + "\"+4\""},
      {with({"--resize", "99999999999x2"}), resize + "\"99999999999x2\""},
      {with({"--resize", "64X32"}), resize + "\"64X32\""},
      {with({"--crop", "10x10"}), crop + "\"10x10\""},
      {with({"--crop", "10x10+1"}), crop + "\"10x10+1\""},
      {with({"--crop", "0x10+0+0"}), crop + "\"0x10+0+0\""},
      {with({"--crop", "10x10+-1+0"}), crop + "\"10x10+-1+0\""},
      {with({"--crop", "10x10+1+2+3"}), crop + "\"10x10+1+2+3\""},
      {with({"--rotate", "45"}), "--rotate takes 90, 180 or 270 (degrees clockwise), not \"45\""},
      {with({"--rotate", "-90"}), "--rotate takes 90, 180 or 270 (degrees clockwise), not \"-90\""},
      {with({"--flip", "x"}), "--flip takes h (mirror left-right) or v (upside down), not \"x\""},
      {with({"--resize", "8x8", "--fit", "fill"}), "--fit takes contain, cover or stretch, not \"fill\""},
      {with({"--resize", "8x8", "--filter", "cubic"}), "--filter takes smooth or nearest, not \"cubic\""},
      {with({"--background", "red"}), "--background takes #RRGGBB, white or black, not \"red\""},
      {with({"--background", "#12345"}), "--background takes #RRGGBB, white or black, not \"#12345\""},
      {with({"--background", "#12345G"}), "--background takes #RRGGBB, white or black, not \"#12345G\""},
      {with({"--fit", "cover"}), "--fit applies to --resize WxH (both sizes given)"},
      {with({"--resize", "64", "--fit", "cover"}), "--fit applies to --resize WxH (both sizes given)"},
      {with({"--filter", "nearest"}), "--filter applies to --resize"},
      {with({"--rotate", "90", "--rotate", "90"}), "option --rotate is given twice"},
      {with({"--flip", "h", "--flip", "v"}), "option --flip is given twice"},
      {{"info", "photo.bmp", "--resize", "8x8"}, "option --resize does not apply to info"},
      {{"unhex", "a.txt", "-o", "a.bmp", "--crop", "1x1+0+0"}, "option --crop does not apply to unhex"},
  };
  // Taken before the first run. No a.txt exists yet, so the unhex case also shows that the option
  // is refused before its input is looked for.
  const std::vector<std::string> before = FilesInDir();
  for (const Case& c : cases) ExpectRefusedCommandLine(c.args, c.reason);
  EXPECT_EQ(FilesInDir(), before);
  // Upper-case hex digits and the names are colours; --background alone is accepted.
  EXPECT_EQ(Cli(with({"--background", "#A0b0C0"})).exitCode, 0);
  // Without a resize the background changes nothing: the output equals the unfitted photo. This
  // run creates a.txt, so it must follow the folder comparison.
  EXPECT_EQ(ReadFileText(Path("a.txt")), HexOf(LoadedPicture(Path("photo.bmp")), "photo.bmp"));
}

// A crop outside one picture of a batch is that picture's usage error: status 2, the others done.
TEST_F(TarnwickCliFit, ACropOutsideAPictureFailsItAloneWithStatusTwo) {
  // The photo holds the crop, since 45 + 50 = 95 is within 100 and 50 within 80. The small picture
  // ends at column 40, before the crop starts.
  const ProgramRun run = Cli({"convert", "--copy", "--crop", "50x50+45+0", "photo.bmp", "small.bmp", "--out-dir", "out"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "tarnwick-cli: small.bmp: the crop 50x50+45+0 lies outside the 40x30 picture\n");
  FitSteps steps;
  steps.crop = CropArea{50, 50, 45, 0};
  EXPECT_EQ(ReadFileText(Path("out/photo.bmp")), BmpOf(CopyPicture(FitPicture(LoadedPicture(Path("photo.bmp")), steps))));
  EXPECT_FALSE(fs::exists(Path("out/small.bmp")));
  EXPECT_FALSE(fs::exists(Path("out/small.txt")));
}

// A result past the size limit fails like a picture too large to load; a picture the program does
// not support is refused as without the options.
TEST_F(TarnwickCliFit, TooLargeResultsAndUnsupportedPicturesFailAsLoadingDoes) {
  // Each size is a valid number, so the command line passes and the failure comes with the
  // picture: status 1, not 2. The result would have 10,000,000,000 pixels.
  const ProgramRun large = Cli({"hex", "photo.bmp", "-o", "a.txt", "--resize", "100000x100000"});
  EXPECT_EQ(large.exitCode, 1);
  EXPECT_EQ(large.err, "tarnwick-cli: photo.bmp: " + std::string(EImageError::TooLarge().what()) + ".\n");
  EXPECT_FALSE(fs::exists(Path("a.txt")));

  // Supplies the reference message. Both runs name the same input and output, so their error texts
  // can be compared whole.
  const ProgramRun plain = Cli({"hex", "pal8.bmp", "-o", "a.txt"});
  const ProgramRun fitted = Cli({"hex", "pal8.bmp", "-o", "a.txt", "--resize", "8x8", "--rotate", "90"});
  EXPECT_EQ(fitted.exitCode, 1);
  EXPECT_EQ(fitted.err, plain.err);
  EXPECT_FALSE(fs::exists(Path("a.txt")));
}

}  // namespace
}  // namespace tarnwick
