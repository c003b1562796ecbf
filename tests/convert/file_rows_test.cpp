// Conversions that read a 24 bpp BMP file's rows as they go: the very picture that converting the
// loaded bitmap gives, whatever the row order, padding, block size or number of bands, and a clear
// error, never a crash, when the file is cut while it is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp_io.h"
#include "codecs/pixel_rows.h"
#include "convert/conversions.h"
#include "files/picture_input.h"
#include "picture/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// A 24 bpp BMP of random colours (from `levels` levels a channel, so that colours repeat), its
// rows stored bottom first or top first, every padding byte 0xAB: the model must not see them.
Bytes RandomBmp(std::mt19937& random, int width, int height, bool topDown, int levels) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  Bytes rows;
  std::uniform_int_distribution<int> level(0, levels - 1);
  for (int stored = 0; stored < height; ++stored) {
    Bytes row(stride, 0xAB);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 3; ++i) {
      row[i] = static_cast<std::uint8_t>(level(random) * 255 / std::max(levels - 1, 1));
    }
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return BmpBuilder().width(width).height(topDown ? -height : height).pixels(std::move(rows)).bytes();
}

struct ConversionCase {
  const char* name;
  Conversion conversion;
  ConversionOptions options;
};

std::vector<ConversionCase> AllConversionCases() {
  const auto with = [](auto set) {
    ConversionOptions o;
    set(o);
    return o;
  };
  using enum Dither;
  return {
      {"threshold", Conversion::Monochrome, {}},
      {"threshold 77, luma", Conversion::Monochrome, with([](auto& o) { o.threshold = 77, o.grey = GreyRule::Luma; })},
      {"mono Floyd-Steinberg", Conversion::Monochrome, with([](auto& o) { o.dither = FloydSteinberg; })},
      {"mono Atkinson, luma", Conversion::Monochrome, with([](auto& o) { o.dither = Atkinson, o.grey = GreyRule::Luma; })},
      {"mono ordered 200", Conversion::Monochrome, with([](auto& o) { o.dither = Ordered, o.threshold = 200; })},
      {"16 frequent", Conversion::SixteenColors, {}},
      {"16 median cut", Conversion::SixteenColors, with([](auto& o) { o.palette = PaletteMethod::MedianCut; })},
      {"16 Floyd-Steinberg", Conversion::SixteenColors, with([](auto& o) { o.dither = FloydSteinberg; })},
      {"16 Atkinson", Conversion::SixteenColors, with([](auto& o) { o.dither = Atkinson; })},
      {"16 ordered", Conversion::SixteenColors, with([](auto& o) { o.dither = Ordered; })},
  };
}

TEST(FileRows, ConversionsGiveThePictureOfTheLoadedBitmap) {
  struct Shape {
    int width, height;
    bool topDown;
    int levels;
  };
  // Odd widths leave padding; 1500 x 1400 is large enough to be worked in bands side by side.
  const Shape shapes[] = {{1, 1, false, 256}, {5, 3, false, 4}, {17, 9, true, 256}, {33, 40, false, 6},
                          {64, 7, true, 3}, {1500, 1400, false, 32}};
  std::mt19937 random(7);
  TempDir dir;
  const auto path = dir / "picture.bmp";
  for (const Shape& s : shapes) {
    WriteFileBytes(path, RandomBmp(random, s.width, s.height, s.topDown, s.levels));
    const TBitmap loaded = ReadBmpFile(path);
    const bool large = s.width * s.height > 100000;
    // One row a block, a few rows, the default.
    for (const std::size_t blockBytes : {std::size_t{1}, std::size_t{200}, PixelRows::kBlockBytes}) {
      SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << (s.topDown ? " top-down" : "")
                                        << ", blocks of " << blockBytes << " bytes");
      const std::optional<PixelRows> rows = OpenBmpPixelRows(path, kMaxPixelBytes, blockBytes);
      ASSERT_TRUE(rows.has_value());
      EXPECT_EQ(rows->Width(), s.width);
      EXPECT_EQ(rows->Height(), s.height);

      // Row by row as the bitmap holds them, padding 0; the row before the last one asked still valid.
      PixelRows::Reader reader = rows->Read(0, s.height);
      const std::uint8_t* previous = nullptr;
      for (int y = 0; y < s.height; ++y) {
        const std::uint8_t* row = reader.Row(y);
        ASSERT_EQ(Bytes(row, row + loaded.Stride()), RowBytes(loaded, y)) << "row " << y;
        if (previous != nullptr) {
          ASSERT_EQ(Bytes(previous, previous + loaded.Stride()), RowBytes(loaded, y - 1));
        }
        previous = row;
      }

      if (large && blockBytes == 1) continue;  // a read per row of a large picture proves nothing more
      for (const ConversionCase& c : AllConversionCases()) {
        if (large && c.options.dither != Dither::None && c.options.dither != Dither::Ordered) continue;
        SCOPED_TRACE(c.name);
        ExpectSamePicture(RunConversion(c.conversion, *rows, c.options), RunConversion(c.conversion, loaded, c.options));
      }
    }
  }
}

// The monochrome conversion of a 4 bpp picture reads its rows as it goes too, through the
// picture's own colours (black for an index its short table lacks), with every option; the
// conversions that work on the whole bitmap refuse a file's rows.
TEST(FileRows, TheMonochromeOfAFourBitFileIsThatOfTheLoadedBitmap) {
  TempDir dir;
  const auto path = dir / "picture.bmp";
  std::mt19937 random(13);
  const int width = 37;
  const int height = 11;
  const std::size_t stride = 20;
  Bytes pixels(stride * height);
  for (std::uint8_t& b : pixels) b = static_cast<std::uint8_t>(random());  // indices past the table, padding
  const std::vector<tagPALETTEENTRY> table = {{250, 250, 250, 0}, {10, 200, 30, 0}, {90, 90, 90, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
  WriteFileBytes(path, BmpBuilder().width(width).height(height).bitsPerPixel(4).clrUsed(5).colours(table).pixels(pixels).bytes());
  const TBitmap loaded = ReadBmpFile(path);
  const auto with = [](auto set) {
    ConversionOptions o;
    set(o);
    return o;
  };
  const std::pair<const char*, ConversionOptions> cases[] = {
      {"threshold", {}},
      {"threshold 90, luma", with([](auto& o) { o.threshold = 90, o.grey = GreyRule::Luma; })},
      {"Floyd-Steinberg", with([](auto& o) { o.dither = Dither::FloydSteinberg; })},
      {"ordered", with([](auto& o) { o.dither = Dither::Ordered; })},
  };
  for (const std::size_t blockBytes : {std::size_t{1}, PixelRows::kBlockBytes}) {
    const std::optional<PixelRows> rows = OpenBmpPixelRows(path, kMaxPixelBytes, blockBytes);
    ASSERT_TRUE(rows.has_value());
    for (const auto& [name, options] : cases) {
      SCOPED_TRACE(::testing::Message() << name << ", blocks of " << blockBytes);
      ExpectSamePicture(RunConversion(Conversion::Monochrome, *rows, options),
                        RunConversion(Conversion::Monochrome, loaded, options));
    }
    for (const Conversion whole : {Conversion::Copy, Conversion::Invert}) {
      EXPECT_THROW(RunConversion(whole, *rows), std::invalid_argument);
    }
  }
}

// A bitmap is one kind of row source: its rows stay readable when the bitmap they came from is
// gone, as a temporary bitmap is.
TEST(FileRows, ABitmapsRowsOutliveTheBitmapTheyCameFrom) {
  std::mt19937 random(17);
  const TBitmap kept = Picture24(9, 4, RandomPixels(random, 36, 256));
  const PixelRows rows = TBitmap(kept);
  PixelRows::Reader reader = rows.Read(0, 4);
  for (int y = 0; y < 4; ++y) {
    const std::uint8_t* row = reader.Row(y);
    EXPECT_EQ(Bytes(row, row + kept.Stride()), RowBytes(kept, y)) << "row " << y;
  }
}

TEST(FileRows, OnlyUncompressedFilesOfSupportedFormatsHoldingEveryPixelAreReadAsTheyGo) {
  TempDir dir;
  const auto path = dir / "picture.bmp";
  const auto opened = [&](const Bytes& file) {
    WriteFileBytes(path, file);
    return OpenBmpPixelRows(path).has_value();
  };
  // 5 x 2: stride 16, the last stored row's pixels end at byte 31 of 32.
  const Bytes rows(32, 0x40);
  EXPECT_TRUE(opened(BmpBuilder().width(5).height(2).pixels(rows).bytes()));
  EXPECT_TRUE(opened(BmpBuilder().width(5).height(2).pixels(rows).truncateTo(14 + 40 + 31).bytes()))
      << "only the last row's padding missing";
  EXPECT_FALSE(opened(BmpBuilder().width(5).height(2).pixels(rows).truncateTo(14 + 40 + 30).bytes()))
      << "a pixel missing: loaded whole and refused as before";
  EXPECT_TRUE(opened(BmpFile(5, 2, 4, {0x000000, 0xFFFFFF}, [](int, int) { return 1u; })));
  EXPECT_TRUE(opened(BmpFile(5, 2, 1, {0x000000, 0xFFFFFF}, [](int, int) { return 1u; })));
  EXPECT_FALSE(opened(BmpFile(5, 2, 8, {0x000000, 0xFFFFFF}, [](int, int) { return 1u; })));
  EXPECT_FALSE(opened(BmpBuilder().width(4).height(1).bitsPerPixel(8).compression(1).pixels({4, 1, 0, 1}).bytes()))
      << "run-length data";
  EXPECT_FALSE(opened(BmpBuilder().width(5).height(2).bitsPerPixel(32).pixels(Bytes(40, 0)).bytes()));
  EXPECT_FALSE(opened(BmpBuilder().magic("XY").width(5).height(2).pixels(rows).bytes()));
  EXPECT_FALSE(opened(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_FALSE(opened(Bytes{}));
  EXPECT_FALSE(OpenBmpPixelRows(dir / "missing.bmp").has_value());
  EXPECT_FALSE(OpenBmpPixelRows(dir.path()).has_value());
}

TEST(FileRows, AFileCutWhileItIsReadIsAReadErrorNotMadeUpPixels) {
  TempDir dir;
  const auto path = dir / "picture.bmp";
  std::mt19937 random(3);
  WriteFileBytes(path, RandomBmp(random, 40, 30, false, 256));
  const std::optional<PixelRows> rows = OpenBmpPixelRows(path, kMaxPixelBytes, 200);
  ASSERT_TRUE(rows.has_value());
  std::filesystem::resize_file(path, 14 + 40 + 120 * 20);  // 10 of the 30 rows gone
  for (const ConversionCase& c : AllConversionCases()) {
    SCOPED_TRACE(c.name);
    try {
      RunConversion(c.conversion, *rows, c.options);
      ADD_FAILURE() << "no error";
    } catch (const EImageError& e) {
      EXPECT_EQ(e.kind(), ImageErrorKind::StreamRead);
    }
  }
}

}  // namespace
}  // namespace tarnwick
