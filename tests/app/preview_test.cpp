/*
 * Checks pictures drawn at a chosen size, pixel by pixel, first through RenderStretched and then
 * through the TImage widget. Most pictures come from PictureOf, which takes a function giving the
 * value of each pixel, so the expected colour can be worked out from the same x and y. The
 * bit-field cases go through BmpBuilder and DecodeBmp instead, because they need their own channel
 * masks. The last two tests create widgets, so a QApplication must exist before they run.
 */
#include <cstdint>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/preview_image.h"
#include "app/qt_bridge.h"
#include "codecs/bmp_io.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using testing::PictureOf;

// Each bitmap is drawn at its own size, so target pixel (x, y) is source pixel (x, y) and a
// mismatch points at the colour, not at the scaling.
TEST(RenderStretched, ShowsEveryFormatThroughItsColours) {
  const TPaletteEntries grey4 = testing::Greys(4);
  const TPaletteEntries grey256 = testing::Greys(256);
  struct Case {
    const char* name;
    TBitmap bitmap;
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing.
    QRgb (*expected)(int x, int y);
  };
  // The odd widths leave the last byte of a packed row partly used: 9 pixels of 1 bit need one
  // byte and one bit, 5 pixels of 4 bits need two and a half bytes. The 8 bpp values peak at 30 *
  // 6 + 1 = 181, so they stay valid palette indexes.
  const Case cases[] = {
      {"1 bpp", PictureOf(pf1bit, 9, 3, {}, [](int x, int y) -> unsigned { return (x + y) % 2; }),
       [](int x, int y) { return (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); }},
      {"4 bpp, own palette", PictureOf(pf4bit, 5, 2, grey4, [](int x, int) -> unsigned { return x % 4; }),
       [](int x, int) { return qRgb(85 * (x % 4), 85 * (x % 4), 85 * (x % 4)); }},
      {"8 bpp", PictureOf(pf8bit, 7, 2, grey256, [](int x, int y) -> unsigned { return 30 * x + y; }),
       [](int x, int y) { return qRgb(30 * x + y, 30 * x + y, 30 * x + y); }},
      {"24 bpp", PictureOf(pf24bit, 4, 3, {}, [](int x, int y) -> unsigned { return 0x102030u * (x + 1) + y; }),
       [](int x, int y) { return static_cast<QRgb>(0xFF000000u | (0x102030u * (x + 1) + y)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = RenderStretched(c.bitmap, c.bitmap.Width(), c.bitmap.Height());
    // Must stop the test here: the loops below run over the image's own size, so an empty image
    // would pass without a single comparison.
    ASSERT_EQ(image.size(), QSize(c.bitmap.Width(), c.bitmap.Height()));
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) EXPECT_EQ(image.pixel(x, y), c.expected(x, y)) << x << ", " << y;
  }
}

// The quotient is cut, not rounded: red 16 of 5 bits is 16 * 255 / 31 = 131.6 and shows as 131,
// and 3 of 10 bits is 0.7 and shows as 0.
TEST(RenderStretched, ScalesBitFieldChannelsToTheFullRange) {
  // Each channel value v of a mask of n bits shows as v * 255 / (2^n - 1).
  struct Case {
    const char* name;
    int bits;
    std::uint32_t red, green, blue;  // masks
    std::uint32_t pixel;
    QRgb expected;
  };
  const Case cases[] = {
      {"5-6-5, full", 16, 0xF800, 0x07E0, 0x001F, 0xFFFF, qRgb(255, 255, 255)},
      {"5-6-5, middle", 16, 0xF800, 0x07E0, 0x001F, 16u << 11 | 33u << 5 | 1u, qRgb(131, 133, 8)},
      {"5-5-5, middle", 16, 0x7C00, 0x03E0, 0x001F, 16u << 10 | 8u << 5 | 30u, qRgb(131, 65, 246)},
      {"10-10-10", 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 512u << 20 | 1023u << 10 | 3u, qRgb(127, 255, 0)},
      {"8-8-8 blue high", 32, 0x000000FF, 0x0000FF00, 0xFF000000, 0x12003456, qRgb(0x56, 0x34, 0x12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A BMP row is padded to a multiple of four bytes, so a 16-bit pixel fills the first two and
    // the rest stay zero.
    testing::Bytes row(4, 0);
    // Lowest byte first, as BMP stores it: 0x12003456 becomes 56 34 00 12.
    for (int i = 0; i < c.bits / 8; ++i) row[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.pixel >> (8 * i));
    const TBitmap bitmap = DecodeBmp(testing::BmpBuilder()
                                         .bitsPerPixel(static_cast<std::uint16_t>(c.bits))
                                         .compression(3)
                                         .masks(c.red, c.green, c.blue)
                                         .pixels(row)
                                         .bytes());
    EXPECT_EQ(RenderStretched(bitmap, 1, 1).pixel(0, 0), c.expected);
  }
}

TEST(RenderStretched, SamplesThePixelUnderEachTargetPixel) {
  // 8 x 4 shown at 4 x 2: every second column and row, starting from the second.
  const TBitmap bitmap = PictureOf(pf24bit, 8, 4, {}, [](int x, int y) -> unsigned { return 16u * x + y; });
  const QImage image = RenderStretched(bitmap, 4, 2);
  // As y stays below 16, 16 * x + y names one source pixel. Target (3, 1) must show source (7, 3),
  // which is 16 * 7 + 3 = 115.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(image.pixel(x, y), 0xFF000000u | (16u * (2 * x + 1) + (2 * y + 1))) << x << ", " << y;
}

TEST(RenderStretched, DecodesVeryWideRowsPixelByPixelWithTheSameResult) {
  struct Case {
    const char* name;
    TBitmap bitmap;
  };
  const Case cases[] = {
      {"1 bpp", PictureOf(pf1bit, 203, 3, {}, [](int x, int y) -> unsigned { return (x / 3 + y) % 2; })},
      {"4 bpp", PictureOf(pf4bit, 101, 2, {}, [](int x, int y) -> unsigned { return (x + y) % 16; })},
      {"24 bpp", PictureOf(pf24bit, 77, 2, {}, [](int x, int y) -> unsigned { return 0x010203u * x + y; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One column, two uneven reductions and the full width, so sampled columns fall at varying bit
    // positions within a byte.
    for (const int width : {1, 13, 50, c.bitmap.Width()}) {
      const QImage whole = RenderStretched(c.bitmap, width, 2);
      const QImage sampled = RenderStretched(c.bitmap, width, 2, /*wholeRowLimit=*/0);
      EXPECT_EQ(whole, sampled) << width;
    }
  }
}

TEST(RenderStretched, GivesNothingForAnEmptyPictureOrArea) {
  EXPECT_TRUE(RenderStretched(TBitmap(), 350, 200).isNull());
  const TBitmap bitmap = PictureOf(pf24bit, 3, 3, {}, [](int, int) -> unsigned { return 0; });
  EXPECT_TRUE(RenderStretched(bitmap, 0, 200).isNull());
  EXPECT_TRUE(RenderStretched(bitmap, 350, 0).isNull());
}

// Three things must lead to a new drawing or none: a new picture, a new size and an empty size.
// Asking again without a change must not.
TEST(TImage, RedrawsFromANewPictureAndKeepsItsDrawingOtherwise) {
  TImage image;
  image.resize(4, 2);
  EXPECT_TRUE(image.Rendered().isNull());

  image.SetBitmap(PictureOf(pf24bit, 4, 2, {}, [](int, int) -> unsigned { return 0xFF0000; }));
  const QImage red = image.Rendered();
  EXPECT_EQ(red.pixel(3, 1), qRgb(255, 0, 0));
  // The copy in red keeps the first pixel buffer alive, so a second drawing could not land at the
  // same address; equal pointers mean the same drawing was handed out.
  EXPECT_EQ(image.Rendered().constBits(), red.constBits()) << "drawn again without a change";

  image.SetBitmap(PictureOf(pf24bit, 4, 2, {}, [](int, int) -> unsigned { return 0x0000FF; }));
  EXPECT_EQ(image.Rendered().pixel(0, 0), qRgb(0, 0, 255));

  image.resize(2, 1);
  EXPECT_EQ(image.Rendered().size(), QSize(2, 1));
  image.resize(0, 0);
  EXPECT_TRUE(image.Rendered().isNull());
}

TEST(TImage, PaintsItsPictureStretchedOnScreen) {
  QWidget window;
  window.resize(40, 30);
  // Owned by the window, which deletes its children, so there is no delete here.
  auto* image = new TImage(&window);
  image->setGeometry(5, 5, 20, 10);
  image->SetBitmap(PictureOf(pf1bit, 2, 1, {}, [](int x, int) -> unsigned { return x; }));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage shot = window.grab().toImage();
  // The two source pixels stretch over 20 columns, ten each. Columns 2 and 17 lie well inside the
  // black and the white half, and the added 5 is the widget's offset in the window.
  EXPECT_EQ(shot.pixel(5 + 2, 5 + 5), qRgb(0, 0, 0));
  EXPECT_EQ(shot.pixel(5 + 17, 5 + 5), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace tarnwick
