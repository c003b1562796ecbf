// tarnwick-cli on PNG, JPEG and GIF pictures: info names each file's format, the conversions work
// on them as on a BMP of the same pixels, and a damaged file is refused with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codecs/bmp_io.h"
#include "convert/conversions.h"
#include "export/hex_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/files.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// A 4 x 2 picture of four colours, as PNG (RGB), GIF (4 colours) and BMP (24 bpp).
const std::vector<std::array<std::uint8_t, 3>> kColours = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {250, 250, 250}};

Bytes FourColoursPng() {
  PngContent content;
  content.width = 4;
  content.height = 2;
  for (int i = 0; i < 8; ++i) content.rows.insert(content.rows.end(), kColours[i % 4].begin(), kColours[i % 4].end());
  return EncodePng(content);
}

class TarnwickCliFormats : public CliTest {
 protected:
  void SetUp() override {
    WriteFileBytes(Path("four.png"), FourColoursPng());
    GifContent gif{4, 2, kColours, {}};
    gif.images.push_back({0, 0, 4, 2, false, {}, -1, {0, 1, 2, 3, 0, 1, 2, 3}});
    WriteFileBytes(Path("four.gif"), EncodeGif(gif));
    JpegContent jpeg;
    jpeg.samples.assign(8 * 8 * 3, 90);
    WriteFileBytes(Path("grey.jpg"), EncodeJpeg(jpeg));
    WriteFileBytes(Path("png-named.bmp"), FourColoursPng());
    SaveBmp(PictureOf(pf24bit, 4, 2, {}, {0xFF0000, 0x008000, 0x0000FF, 0xFAFAFA, 0xFF0000, 0x008000, 0x0000FF, 0xFAFAFA}),
            Path("four.bmp"));
  }
};

TEST_F(TarnwickCliFormats, InfoNamesEachFilesFormatBySignature) {
  const ProgramRun run = Cli({"info", "four.png", "four.gif", "grey.jpg", "png-named.bmp", "four.bmp"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "four.png: PNG, 4x2, 24 bits per pixel, no palette\n"
            "four.gif: GIF, 4x2, 4 bits per pixel, 4 palette entries\n"
            "grey.jpg: JPEG, 8x8, 24 bits per pixel, no palette\n"
            "png-named.bmp: PNG, 4x2, 24 bits per pixel, no palette\n"
            "four.bmp: BMP, 4x2, 24 bits per pixel, no palette\n");
}

TEST_F(TarnwickCliFormats, ConvertsAPngAsTheBmpOfTheSamePixels) {
  // The outputs quote the same source, so the files are the same byte for byte.
  for (const std::string input : {"four.png", "four.bmp"}) {
    const ProgramRun run = Cli({"convert", "--mono", input, "--hex", input + ".txt", "--bmp", input + ".mono.bmp",
                                "--source", "picture"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  EXPECT_EQ(ReadFileText(Path("four.png.txt")), ReadFileText(Path("four.bmp.txt")));
  EXPECT_EQ(ReadFileText(Path("four.png.mono.bmp")), ReadFileText(Path("four.bmp.mono.bmp")));
  EXPECT_FALSE(ReadFileText(Path("four.png.txt")).empty());
}

TEST_F(TarnwickCliFormats, LaysTransparentPixelsOverTheBackgroundAskedFor) {
  // Red at alpha 128 and blue at alpha 0: (a c + (255 - a) bg + 127) div 255 per channel.
  PngContent content;
  content.width = 2;
  content.colourType = 6;
  content.rows = {255, 0, 0, 128, 0, 0, 255, 0};
  WriteFileBytes(Path("clear.png"), EncodePng(content));
  struct Case {
    std::vector<std::string> background;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  };
  for (const Case& c : {Case{{}, {0xFF7F7F, 0xFFFFFF}}, Case{{"--background", "black"}, {0x800000, 0x000000}},
                        Case{{"--background", "#204060"}, {0x902030, 0x204060}}}) {
    SCOPED_TRACE(CommandLine(c.background));
    SaveBmp(PictureOf(pf24bit, 2, 1, {}, c.pixels), Path("expected.bmp"));
    std::vector<std::string> args = {"hex", "clear.png", "-o", "clear.txt", "--source", "picture", "--force"};
    args.insert(args.end(), c.background.begin(), c.background.end());
    const ProgramRun run = Cli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(Cli({"hex", "expected.bmp", "-o", "expected.txt", "--source", "picture", "--force"}).exitCode, 0);
    EXPECT_EQ(ReadFileText(Path("clear.txt")), ReadFileText(Path("expected.txt")));
  }
}

TEST_F(TarnwickCliFormats, LaysSixteenBitAlphaOverTheBackgroundAskedFor) {
  // RGBA, 16 bits a sample (big-endian): a colour at alpha 0xC764, then one at alpha 0. Laid over
  // #0A14FA exactly, round(a c 255 / 65535^2 + (1 - a / 65535) bg): 164.3, 115.4, 127.6.
  PngContent content;
  content.width = 2;
  content.colourType = 6;
  content.bitDepth = 16;
  content.rows = {0xD0, 0xF9, 0x8F, 0x18, 0x5D, 0x39, 0xC7, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  WriteFileBytes(Path("clear16.png"), EncodePng(content));
  SaveBmp(PictureOf(pf24bit, 2, 1, {}, {0xA47380, 0x0A14FA}), Path("expected.bmp"));
  const ProgramRun run = Cli({"hex", "clear16.png", "-o", "clear16.txt", "--source", "picture", "--background", "#0A14FA"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Cli({"hex", "expected.bmp", "-o", "expected.txt", "--source", "picture"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(Path("clear16.txt")), ReadFileText(Path("expected.txt")));
}

TEST_F(TarnwickCliFormats, RefusesADamagedPngAndWritesNothing) {
  Bytes png = FourColoursPng();
  png.resize(png.size() - 20);
  WriteFileBytes(Path("cut.png"), png);
  const ProgramRun run = Cli({"convert", "--mono", "cut.png", "--hex", "cut.txt", "--bmp", "cut.bmp"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tarnwick-cli: cut.png: PNG file is damaged: the file ends too early.\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(Path("cut.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("cut.bmp")));
}

// What the command line asks that the picture cannot have is found from its headers, before its
// pixels are decoded: a usage error even where the pixel data is cut.
TEST_F(TarnwickCliFormats, FindsAUsageErrorFromTheHeadersBeforeThePixels) {
  Bytes png = FourColoursPng();
  png.resize(png.size() - 20);
  WriteFileBytes(Path("cut.png"), png);
  const ProgramRun run = Cli({"hex", "cut.png", "-o", "cut.h", "--format", "c", "--layout", "pages"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "tarnwick-cli: cut.png: pages needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)\n");
  const ProgramRun crop = Cli({"convert", "--mono", "cut.png", "--bmp", "cut.bmp", "--crop", "5x1+0+0"});
  EXPECT_EQ(crop.exitCode, 2);
  EXPECT_EQ(crop.err, "tarnwick-cli: cut.png: the crop 5x1+0+0 lies outside the 4x2 picture\n");
  EXPECT_FALSE(std::filesystem::exists(Path("cut.h")));
  EXPECT_FALSE(std::filesystem::exists(Path("cut.bmp")));
}

// info reads the headers only: a picture whose data is cut gets the line its headers give, as the
// conversion still refuses it; a damaged header is refused with the decoder's words.
TEST_F(TarnwickCliFormats, InfoAnswersFromTheHeadersAndRefusesADamagedOne) {
  Bytes png = FourColoursPng();
  Bytes cut = png;
  cut.resize(png.size() - 20);
  WriteFileBytes(Path("cut.png"), cut);
  Bytes header = png;
  header[17] ^= 0x01;  // the width, under the header's CRC
  WriteFileBytes(Path("header.png"), header);
  const ProgramRun run = Cli({"info", "cut.png", "header.png"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "cut.png: PNG, 4x2, 24 bits per pixel, no palette\n");
  const ProgramRun load = Cli({"hex", "header.png", "-o", "header.txt"});
  EXPECT_EQ(run.err, load.err);
  EXPECT_NE(run.err, "");
}

}  // namespace
}  // namespace tarnwick
