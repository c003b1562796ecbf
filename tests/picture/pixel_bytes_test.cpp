// The size of a picture's rows, checked: what every reader and the bitmap compare with their limits.
#include "picture/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "picture/image_error.h"

namespace tarnwick {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k32 = std::uint64_t{1} << 32;

TEST(PixelBytes, IsTheRowsPaddedTo32BitsOrNothingPast64Bits) {
  struct Case {
    const char* name;
    std::uint64_t width, height;
    unsigned bitsPerPixel;
    std::optional<std::uint64_t> bytes;
  };
  // At 1 bpp, 2^32 - 1 bits round up to 2^32 bits, which is 2^29 bytes a row. The last two cases
  // overflow before any multiplication by the height: (kMax / 8 + 1) * 8 is exactly 2^64, and kMax
  // - 30 passes the limit once 31 is added for rounding.
  const Case cases[] = {
      {"one pixel of 1 bit", 1, 1, 1, 4},
      {"no rows", 5, 0, 24, 0},
      {"no columns", 0, 5, 24, 0},
      {"7 x 3 at 4 bpp", 7, 3, 4, 12},
      {"33 x 2 at 1 bpp", 33, 2, 1, 16},
      {"3 x 2 at 24 bpp", 3, 2, 24, 24},
      // The widest and highest a 32-bit header can claim: 1 bpp fits, 24 bpp does not.
      {"2^32 - 1 squared at 1 bpp", k32 - 1, k32 - 1, 1, (std::uint64_t{1} << 29) * (k32 - 1)},
      {"2^32 - 1 squared at 24 bpp", k32 - 1, k32 - 1, 24, std::nullopt},
      {"2^31 - 1 squared at 32 bpp, just below 2^64", k32 / 2 - 1, k32 / 2 - 1, 32,
       (k32 * 2 - 4) * (k32 / 2 - 1)},
      {"rows of 4 bytes up to the last one that fits", 1, kMax / 4, 1, kMax / 4 * 4},
      {"rows of 4 bytes, one more", 1, kMax / 4 + 1, 1, std::nullopt},
      {"a width whose bits overflow", kMax / 8 + 1, 1, 8, std::nullopt},
      {"a width whose padding overflows", kMax - 30, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PixelBytes(c.width, c.height, c.bitsPerPixel), c.bytes);
    // A height of zero must not be divided by, and an overflow has no size to divide. Elsewhere
    // the total must split into rows of exactly RowStride bytes, which keeps the two functions in
    // agreement.
    if (c.bytes && c.height > 0) {
      EXPECT_EQ(*c.bytes / c.height, RowStride(c.width, c.bitsPerPixel));
    }
  }
}

TEST(Bitmap, RefusesASizePastTheLimitAndKeepsItsOwn) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 3);
  // At 24 bpp the first size needs 196608 * 65536 bytes, 12 GiB. That fits in 64 bits, but 65536 *
  // 65536 in 32 bits would wrap to 0 and look harmless.
  for (const auto& [width, height] : {std::pair{65536, 65536}, std::pair{0x7FFFFFFF, 0x7FFFFFFF}}) {
    try {
      b.SetSize(width, height);
      ADD_FAILURE() << width << " x " << height << " was allocated";
    } catch (const EImageError& e) {
      EXPECT_EQ(e.kind(), ImageErrorKind::TooLarge);
    }
    // The old size must still stand after the throw, so the size may change only once the new one
    // is accepted. The second pass starts from this same state.
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 3);
  }
}

}  // namespace
}  // namespace tarnwick
