// An animated GIF's frames: composed as a browser shows them (disposal methods, the transparent
// colour, offsets, interlaced and off-screen images), with their delays, in the fewest bits their
// colours fit; and animations refused before they cost more than one picture may.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/picture_frames.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "picture/packed_pixels.h"
#include "tests/support/animation.h"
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

}  // namespace
}  // namespace tarnwick
