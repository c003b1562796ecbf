#include "image/bitmap.h"

#include <gtest/gtest.h>

#include "image/image_error.h"

namespace tarnwick {
namespace {

TEST(Bitmap, NewBitmapIsEmptyDevice) {
  TBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  EXPECT_EQ(b.Palette(), nullptr);
  EXPECT_THROW(b.ScanLine(0), EImageError);
}

}  // namespace
}  // namespace tarnwick
