// Reading GIF files whose LZW data giflib's encoder would not write: a code table that fills and
// is used full without a clear code, a code size past 8, and hostile images that reach far past
// their logical screen, whose lines below the canvas are never decoded.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/gif_lzw.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

using Colour = std::array<std::uint8_t, 3>;
using Values = std::vector<std::uint32_t>;

std::vector<Colour> Colours(int n) {
  std::vector<Colour> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
  }
  return out;
}

TPaletteEntries Entries(const std::vector<Colour>& colours) {
  TPaletteEntries out;
  for (const Colour& c : colours) out.push_back({c[0], c[1], c[2], 0});
  return out;
}

const tagPALETTEENTRY kWhite{255, 255, 255, 0};

// The lines of a width x height image as an interlaced GIF sends them: in its four passes.
std::vector<std::uint8_t> InPassOrder(const std::vector<std::uint8_t>& pixels, int width, int height) {
  std::vector<std::uint8_t> out;
  for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (int y = first; y < height; y += step) {
      const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
      out.insert(out.end(), row, row + width);
    }
  }
  return out;
}

// The "max-codes" case: once the code table holds 4096 entries the encoder goes on with it as it
// is, never sending a clear code; decoders must keep using the full table. The same pixels with a
// clear code at each fill give the same picture.
TEST(GifReader, KeepsUsingAFullCodeTableWhenNoClearCodeFollows) {
  struct Case {
    const char* name;
    int codeSize, colours, width, height;
    bool interlaced;
  };
  const Case cases[] = {
      {"256 colours of noise", 8, 256, 300, 200, false},
      {"4 colours, interlaced", 2, 4, 257, 190, true},
      {"2 colours of noise, one line", 2, 2, 40000, 1, false},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < c.width * c.height; ++i) {
      const unsigned noise = random() % static_cast<unsigned>(c.colours);
      pixels.push_back(static_cast<std::uint8_t>(c.colours == 4 ? (i / 3 + i % 7 + noise / 3) % 4 : noise));
    }
    RawGif gif;
    gif.screenWidth = gif.frameWidth = c.width;
    gif.screenHeight = gif.frameHeight = c.height;
    gif.colours = Colours(c.colours);
    gif.interlaced = c.interlaced;
    gif.codeSize = static_cast<std::uint8_t>(c.codeSize);
    const std::vector<std::uint8_t> sent = c.interlaced ? InPassOrder(pixels, c.width, c.height) : pixels;
    const Bytes fullTable = LzwCompress(sent, c.codeSize, LzwTableFull::KeepIt);
    const Bytes cleared = LzwCompress(sent, c.codeSize, LzwTableFull::Clear);
    ASSERT_NE(fullTable, cleared) << "the table never filled";

    const TBitmap expected =
        c.colours > 16 ? PictureOf(pf24bit, c.width, c.height, {}, [&](int x, int y) {
          const Colour& colour = gif.colours[pixels[static_cast<std::size_t>(y * c.width + x)]];
          return std::uint32_t{colour[0]} << 16 | std::uint32_t{colour[1]} << 8 | colour[2];
        })
                       : PictureOf(c.colours == 2 ? pf1bit : pf4bit, c.width, c.height, Entries(gif.colours),
                                   [&](int x, int y) { return pixels[static_cast<std::size_t>(y * c.width + x)]; });
    for (const Bytes* data : {&fullTable, &cleared}) {
      SCOPED_TRACE(data == &fullTable ? "no clear code" : "a clear code at each fill");
      gif.data = *data;
      TBitmap picture;
      ASSERT_EQ(ErrorText([&] { picture = DecodeGif(RawGifFile(gif)); }), "no error");
      ExpectSamePicture(picture, expected);
    }
  }
}

// giflib refuses such a file as "Failed to read from given file"; the reader says what is wrong,
// from memory and from a file alike.
TEST(GifReader, SaysWhatIsWrongWithAnLzwCodeSizeAboveEight) {
  struct Case {
    std::uint8_t codeSize;
    std::string error;
  };
  const Case cases[] = {
      {8, "no error"},
      {9, "GIF file is damaged: its first image's LZW code size is 9, above the largest, 8"},
      {12, "GIF file is damaged: its first image's LZW code size is 12, above the largest, 8"},
      {255, "GIF file is damaged: its first image's LZW code size is 255, above the largest, 8"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeSize);
    RawGif gif;
    gif.codeSize = c.codeSize;
    gif.data = LzwCompress({1}, 8, LzwTableFull::KeepIt);
    const Bytes file = RawGifFile(gif);
    EXPECT_EQ(ErrorText([&] { DecodeGif(file); }), c.error);
    WriteFileBytes(dir / "picture.gif", file);
    EXPECT_EQ(ErrorText([&] { ReadPictureFile(dir / "picture.gif"); }), c.error);
  }
}

// Every placement of a small image on its screen, progressive and interlaced, against the plain
// rule: a canvas pixel the image covers shows the image, every other the background; the lines
// the image has below the canvas are never needed.
TEST(GifReader, PlacesEveryLineThatLandsOnTheCanvas) {
  constexpr int kWidth = 5;
  constexpr int kHeight = 19;  // every pass of an interlaced image has lines, the last ones unequal
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < kWidth * kHeight; ++i) pixels.push_back(static_cast<std::uint8_t>((i * 5 + i / 7) % 4));
  const std::vector<Colour> colours = Colours(4);
  for (const bool interlaced : {false, true}) {
    for (const auto& [screenWidth, screenHeight] : {std::pair{5, 19}, {3, 1}, {4, 2}, {6, 3}, {2, 5}, {7, 9}, {5, 18}, {9, 24}}) {
      for (const std::pair<int, int>& at : {std::pair{0, 0}, {1, 0}, {0, 1}, {2, 3}, {0, 17}, {6, 0}, {0, 24}}) {
        const int left = at.first;
        const int top = at.second;
        SCOPED_TRACE((interlaced ? "interlaced, screen " : "screen ") + std::to_string(screenWidth) + " x " +
                     std::to_string(screenHeight) + ", image at " + std::to_string(left) + ", " + std::to_string(top));
        GifImage image;
        image.left = left;
        image.top = top;
        image.width = kWidth;
        image.height = kHeight;
        image.interlaced = interlaced;
        image.pixels = pixels;
        const Bytes file = EncodeGif({screenWidth, screenHeight, colours, {image}});
        const bool covers = left == 0 && top == 0 && kWidth >= screenWidth && kHeight >= screenHeight;
        TPaletteEntries palette = Entries(colours);
        if (!covers) palette.push_back(kWhite);
        const TBitmap expected = PictureOf(pf4bit, screenWidth, screenHeight, palette, [&](int x, int y) -> std::uint32_t {
          const int fx = x - left;
          const int fy = y - top;
          if (fx < 0 || fy < 0 || fx >= kWidth || fy >= kHeight) return 4;
          return pixels[static_cast<std::size_t>(fy * kWidth + fx)];
        });
        TBitmap picture;
        ASSERT_EQ(ErrorText([&] { picture = DecodeGif(file); }), "no error");
        ExpectSamePicture(picture, expected);
      }
    }
  }
}

// A 32768 x 32768 image of one colour in runs of at most 256 pixels: some 6 MB of valid LZW data.
const Bytes& HostileData() {
  static const Bytes data = LzwRunOfZeros(std::uint64_t{32768} * 32768, 8, 256);
  return data;
}

RawGif HostileGif(int screenWidth, int screenHeight, int left, int top, bool interlaced) {
  RawGif gif;
  gif.screenWidth = screenWidth;
  gif.screenHeight = screenHeight;
  gif.left = left;
  gif.top = top;
  gif.frameWidth = gif.frameHeight = 32768;
  gif.interlaced = interlaced;
  gif.codeSize = 8;
  gif.colours = Colours(2);
  gif.data = HostileData();
  return gif;
}

// Decoding stops at the canvas's last line: the reader reads the data up to it (in pieces of
// 256 KiB) and not the rest of the 6 MB, and gives the picture.
TEST(GifReader, DecodesNoLineBelowTheCanvas) {
  struct Case {
    const char* name;
    RawGif gif;
    TBitmap expected;
  };
  const TPaletteEntries two = Entries(Colours(2));
  TPaletteEntries withWhite = two;
  withWhite.push_back(kWhite);
  const Case cases[] = {
      {"a 1 x 1 screen", HostileGif(1, 1, 0, 0, false), PictureOf(pf1bit, 1, 1, two, Values{0})},
      {"a 1 x 1 screen, interlaced", HostileGif(1, 1, 0, 0, true), PictureOf(pf1bit, 1, 1, two, Values{0})},
      {"a 3 x 2 screen, the image from its second column", HostileGif(3, 2, 1, 0, false),
       PictureOf(pf4bit, 3, 2, withWhite, Values{2, 0, 0, 2, 0, 0})},
      {"the image below the screen", HostileGif(2, 2, 0, 2, false), PictureOf(pf4bit, 2, 2, withWhite, Values{2, 2, 2, 2})},
      {"the image right of the screen", HostileGif(2, 2, 2, 0, true), PictureOf(pf4bit, 2, 2, withWhite, Values{2, 2, 2, 2})},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = RawGifFile(c.gif);
    ASSERT_GT(file.size(), std::size_t{6} << 20);
    WriteFileBytes(dir / "hostile.gif", file);
    TBitmap picture;
    const std::uint64_t readBefore = BytesReadSoFar();
    ASSERT_EQ(ErrorText([&] { picture = ReadPictureFile(dir / "hostile.gif"); }), "no error");
    EXPECT_LT(BytesReadSoFar() - readBefore, std::uint64_t{1} << 20);
    ExpectSamePicture(picture, c.expected);
  }
}

// Where the lines that must be decoded to reach the canvas give far more pixels off it than on
// it (an interlaced image sends half its lines before the second one), the file is refused before
// its data is read: decoding it would take seconds for a few pixels.
TEST(GifReader, RefusesAnImageWhoseDecodingLiesMostlyOffItsScreen) {
  TempDir dir;
  WriteFileBytes(dir / "hostile.gif", RawGifFile(HostileGif(1, 2, 0, 0, true)));
  const std::uint64_t readBefore = BytesReadSoFar();
  EXPECT_EQ(ErrorText([&] { ReadPictureFile(dir / "hostile.gif"); }),
            "GIF file is damaged: its first image, 32768 x 32768 at 0, 0, lies far outside its logical screen of 1 x 2");
  EXPECT_LT(BytesReadSoFar() - readBefore, std::uint64_t{1} << 20);

  // The bound: the pixels decoded off the canvas, at most the canvas's own or a 64th of the
  // pixel-byte limit. A 100 x 40 interlaced image on a 100 x 2 screen decodes 21 lines to reach
  // its second: 2100 pixels, 200 on the canvas, 1900 off it.
  GifImage image;
  image.width = 100;
  image.height = 40;
  image.interlaced = true;
  image.pixels.assign(100 * 40, 1);
  const Bytes file = EncodeGif({100, 2, Colours(2), {image}});
  PictureReadOptions options;
  options.maxPixelBytes = 64 * 1900;
  EXPECT_EQ(ErrorText([&] { DecodeGif(file, options); }), "no error");
  options.maxPixelBytes = 64 * 1899;
  EXPECT_EQ(ErrorText([&] { DecodeGif(file, options); }),
            "GIF file is damaged: its first image, 100 x 40 at 0, 0, lies far outside its logical screen of 100 x 2");
  // The same image on a screen of 1900 pixels or more is taken at that limit.
  EXPECT_EQ(ErrorText([&] { DecodeGif(EncodeGif({950, 2, Colours(2), {image}}), options); }), "no error");
}

}  // namespace
}  // namespace tarnwick
