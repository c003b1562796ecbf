// An animation's frames, of a GIF and of an animated PNG: composed as a browser shows them
// (disposal methods, the transparent colour or alpha, offsets, interlaced and off-screen images),
// with their delays, in the fewest bits their colours fit; and animations refused before they
// cost more than one picture may.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/picture_frames.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "picture/packed_pixels.h"
#include "codecs/byte_source.h"
#include "tests/support/animation.h"
#include "tests/support/apng.h"
#include "tests/support/error_text.h"
#include "tests/support/picture_encoders.h"

namespace tarnwick {
namespace {

using namespace testing;

// The colour of every pixel of a picture, 0xRRGGBB, rows from the top.
std::vector<std::uint32_t> Colours(const TBitmap& picture) {
  std::vector<std::uint32_t> out;
  const TPaletteEntries* table = picture.Palette();
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x) {
      if (table == nullptr) {
        out.push_back(std::uint32_t{row[3 * x + 2]} << 16 | std::uint32_t{row[3 * x + 1]} << 8 | row[3 * x]);
      } else {
        const tagPALETTEENTRY e =
            (*table)[PackedPixel(row, static_cast<std::size_t>(x), static_cast<unsigned>(picture.BitsPerPixel()))];
        out.push_back(std::uint32_t{e.peRed} << 16 | std::uint32_t{e.peGreen} << 8 | e.peBlue);
      }
    }
  }
  return out;
}

TEST(GifFrames, ComposesEveryFrameAsABrowserShowsItWithItsDelay) {
  const PictureFrames frames = DecodeGifFrames(EncodeGif(DisposalsGif()));
  const std::vector<std::vector<std::uint32_t>> expected = DisposalsGifFrames();
  ASSERT_EQ(frames.pictures.size(), expected.size());
  EXPECT_EQ(frames.delaysMs, std::vector<std::uint32_t>(std::begin(kAnimationDelaysMs), std::end(kAnimationDelaysMs)));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(frames.pictures[i].PixelFormat(), pf24bit);  // 33 colours
    EXPECT_EQ(frames.pictures[i].Width(), kAnimationWidth);
    EXPECT_EQ(Colours(frames.pictures[i]), expected[i]);
  }
}

// Images whose data is read only in part (one reaching below the screen, one wholly off it) are
// skipped to their end, so the images after them are read right; an interlaced one is placed line
// by line. Two colours make a 1 bpp animation whose indices are those of the global table.
TEST(GifFrames, ReadsEveryImageAfterOnesOffTheScreenAndHoldsTwoColoursIn1Bpp) {
  constexpr std::uint32_t B = 0x000000, W = 0xFFFFFF;
  GifContent gif{4, 4, {{0, 0, 0}, {255, 255, 255}}, {}};
  GifImage interlaced{0, 0, 4, 4, true, {}, -1, {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0}};
  GifImage below{1, 2, 3, 20, false, {}, -1, std::vector<std::uint8_t>(60, 1)};
  below.pixels[3] = 0;  // its second line, (1, 3)
  GifImage offScreen{10, 10, 2, 2, false, {}, -1, {0, 0, 0, 0}};
  GifImage corner{0, 0, 1, 1, false, {}, -1, {1}};
  gif.images = {interlaced, below, offScreen, corner};
  const PictureFrames frames = DecodeGifFrames(EncodeGif(gif));
  ASSERT_EQ(frames.pictures.size(), 4u);
  EXPECT_EQ(frames.delaysMs, (std::vector<std::uint32_t>{0, 0, 0, 0}));
  const std::vector<std::uint32_t> first = {B, W, B, W, W, B, W, B, B, B, W, W, W, W, B, B};
  const std::vector<std::uint32_t> second = {B, W, B, W, W, B, W, B, B, W, W, W, W, B, W, W};
  std::vector<std::uint32_t> fourth = second;
  fourth[0] = W;
  const std::vector<std::vector<std::uint32_t>> expected = {first, second, second, fourth};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_EQ(frames.pictures[i].PixelFormat(), pf1bit);
    ASSERT_NE(frames.pictures[i].Palette(), nullptr);
    EXPECT_EQ(*frames.pictures[i].Palette(), (TPaletteEntries{{0, 0, 0, 0}, {255, 255, 255, 0}}));
    EXPECT_EQ(Colours(frames.pictures[i]), expected[i]);
  }
}

// Too many frames, frames that together pass the memory limit, or whose lines off the screen
// together pass what one image may decode off it, are refused with what they are; the first two
// before any frame is decoded.
TEST(GifFrames, RefusesAnimationsPastTheLimits) {
  GifContent many{1, 1, {{0, 0, 0}, {255, 255, 255}}, {}};
  many.images.assign(kMaxFrames + 1, GifImage{0, 0, 1, 1, false, {}, -1, {1}});
  GifContent largeScreen{1000, 1000, {{0, 0, 0}, {255, 255, 255}}, {}};
  largeScreen.images.assign(400, GifImage{0, 0, 1, 1, false, {}, -1, {1}});
  GifContent wide{1, 1, {{0, 0, 0}, {255, 255, 255}}, {}};
  wide.images.assign(3, GifImage{0, 0, 5000, 1, false, {}, -1, std::vector<std::uint8_t>(5000, 1)});
  PictureReadOptions small;
  small.maxPixelBytes = 64 * 10000;  // 10000 pixels may be decoded off the screen
  GifContent none{2, 2, {{0, 0, 0}, {255, 255, 255}}, {}};
  struct Case {
    const char* name;
    GifContent gif;
    PictureReadOptions options;
    ImageErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {"more frames than kMaxFrames", many, {}, ImageErrorKind::TooLarge, "GIF file is too large: it has more than 10000 frames"},
      {"400 frames of a 1000 x 1000 screen", largeScreen, {}, ImageErrorKind::TooLarge,
       "GIF file is too large: its 400 frames of 1000 x 1000 pixels would take more than 1024 MiB of memory"},
      {"lines off the screen in every frame", wide, small, ImageErrorKind::DamagedFile,
       "GIF file is damaged: its frame 3, 5000 x 1 at 0, 0, lies far outside its logical screen of 1 x 1"},
      {"no image", none, {}, ImageErrorKind::DamagedFile, "GIF file is damaged: it ends before its first image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = EncodeGif(c.gif);
    try {
      DecodeGifFrames(file, c.options);
      ADD_FAILURE() << "not refused";
    } catch (const EImageError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

// An animated PNG: frames replacing their area or laid over it (half transparent too), each
// disposal, delays as fractions of a second; shown over the white background.
TEST(ApngFrames, ComposesEveryFrameAsABrowserShowsItWithItsDelay) {
  const std::vector<std::uint8_t> file = DisposalsApng();
  MemorySource source(file);
  ASSERT_TRUE(IsAnimatedPng(source));
  const PictureFrames decoded = DecodeApngFrames(source);
  constexpr std::uint32_t R = 0xFF0000, W = 0xFFFFFF;
  const std::vector<std::vector<std::uint32_t>> expected = {
      {R, R, R, R, R, R, R, W},
      {R, 0x0000FF, 0x7F8000, R, R, R, R, W},  // green at alpha 128 over red
      {R, W, W, R, W, R, R, W},                // the second frame's area cleared; a transparent pixel replacing
      {R, W, W, 0x000000, R, R, R, W},         // the third frame undone
  };
  ASSERT_EQ(decoded.pictures.size(), expected.size());
  EXPECT_EQ(decoded.delaysMs, (std::vector<std::uint32_t>{100, 0, 30, 333}));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(Colours(decoded.pictures[i]), expected[i]);
  }
}

// An animated PNG whose frames together pass the memory limit is refused before any is decoded; a
// frame outside the picture, or a damaged chunk, is refused with what is wrong.
TEST(ApngFrames, RefusesAnimationsPastTheLimitsAndDamagedOnes) {
  PngContent canvas;
  canvas.width = 1000;
  canvas.height = 1000;
  canvas.colourType = 0;
  canvas.rows.assign(1000 * 1000, 0);
  PngContent dot;
  dot.colourType = 0;
  dot.rows = {0};
  std::vector<ApngFrame> many = {{0, 0, 0, 0, 0, 0, canvas}};
  for (int i = 0; i < 399; ++i) many.push_back({0, 0, 0, 0, 0, 0, dot});
  PngContent small;
  small.width = 2;
  small.height = 2;
  small.colourType = 0;
  small.rows.assign(4, 0);
  const std::vector<ApngFrame> outside = {{0, 0, 0, 0, 0, 0, small}, {2, 0, 0, 0, 0, 0, dot}};
  std::vector<std::uint8_t> badCrc = EncodeApng({{0, 0, 0, 0, 0, 0, small}, {1, 1, 0, 0, 0, 0, dot}});
  badCrc[badCrc.size() - 13] ^= 1;  // the last byte of the fdAT chunk's CRC, before IEND
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string text;
  };
  const Case cases[] = {
      {"400 frames of a 1000 x 1000 picture", EncodeApng(many),
       "PNG file is too large: its 400 frames of 1000 x 1000 pixels would take more than 1024 MiB of memory"},
      {"a frame past the right edge", EncodeApng(outside), "PNG file is damaged: its frame 2 lies outside the picture"},
      {"a wrong CRC", badCrc, "PNG file is damaged: its fdAT chunk's CRC is wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.file);
    EXPECT_EQ(ErrorText<EImageError>([&] { DecodeApngFrames(source); }), c.text);
  }
}

}  // namespace
}  // namespace tarnwick
