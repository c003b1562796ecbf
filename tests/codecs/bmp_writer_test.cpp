// Writing BMP files: the exact bytes, padding, round trips, and the file errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/bmp_io.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/canvas.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/safe_replace.h"

namespace tarnwick {
namespace {

using namespace testing;

// Checks the BMP writer from three sides: the exact bytes, reading them back, and failures.
// EncodeBmp gives the file as bytes in memory and SaveBmp writes it to a path; several tests hold
// the two against each other, so a layout checked on one also covers the other. Round trips pass
// the result through DecodeBmp or ReadBmpFile and compare pictures. The last tests cover saving
// over an existing file, the error texts and replacing a file only by a complete one.
TEST(BmpWriter, WritesTheExactHeaderColourTableAndRowsBottomFirst) {
  TBitmap b = NewPicture(pf4bit, 3, 2);
  b.ScanLine(0)[0] = 0x12;  // top row: 1, 2, 15
  b.ScanLine(1)[1] = 0x90;  // bottom row: 15, 15, 9
  Bytes expected = {
      'B', 'M',                // bfType
      126, 0, 0, 0,            // bfSize: 54 + 4 x 16 + 2 x 4
      0, 0, 0, 0,              // bfReserved1, bfReserved2
      118, 0, 0, 0,            // bfOffBits
      40, 0, 0, 0,             // biSize
      3, 0, 0, 0,              // biWidth
      2, 0, 0, 0,              // biHeight
      1, 0,                    // biPlanes
      4, 0,                    // biBitCount
      0, 0, 0, 0,              // biCompression
      8, 0, 0, 0,              // biSizeImage
      0, 0, 0, 0, 0, 0, 0, 0,  // biXPelsPerMeter, biYPelsPerMeter
      16, 0, 0, 0,             // biClrUsed
      0, 0, 0, 0,              // biClrImportant
  };
  // Table entries are stored blue first, the reverse of the red-first struct. Sixteen of them take
  // 64 bytes, which puts the pixels at 54 + 64 = 118.
  for (const tagPALETTEENTRY& e : SystemPalette16()) expected.insert(expected.end(), {e.peBlue, e.peGreen, e.peRed, 0});
  // Three 4-bit pixels fill a byte and a half; the spare nibble and two more bytes are zero,
  // bringing the row to a multiple of 4 bytes.
  expected.insert(expected.end(), {0xFF, 0x90, 0, 0, 0x12, 0xF0, 0, 0});
  EXPECT_EQ(EncodeBmp(b), expected);
}

TEST(BmpWriter, Writes24BitPicturesWithoutColourTable) {
  TBitmap b = NewPicture(pf24bit, 1, 1);
  testing::SetPixel(b, 0, 0, RGBColor(1, 2, 3));
  const Bytes file = EncodeBmp(b);
  // 54 bytes of headers, 3 of pixel and 1 of padding.
  ASSERT_EQ(file.size(), 58u);
  EXPECT_EQ(file[10], 54);  // bfOffBits
  EXPECT_EQ(file[28], 24);  // biBitCount
  EXPECT_EQ(file[46], 0);   // biClrUsed
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{3, 2, 1, 0}));
}

TEST(BmpWriter, WritesTheColourTableOfALoaded24BitPicture) {
  const TBitmap loaded = DecodeBmp(BmpBuilder().clrUsed(2).colours({{1, 2, 3, 4}, {5, 6, 7, 8}}).pixels({9, 9, 9, 0}).bytes());
  const Bytes file = EncodeBmp(loaded);
  EXPECT_EQ(file[10], 62);  // bfOffBits: 54 + 2 x 4
  EXPECT_EQ(file[46], 2);   // biClrUsed
  // The fourth byte of an entry, here 4 and 8, must survive as well; writing 0 there would lose
  // part of the loaded table.
  EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 62), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  ExpectSamePicture(DecodeBmp(file), loaded);
}

TEST(BmpWriter, WritesZeroPaddingWhateverTheRowsHold) {
  struct Case {
    const char* name;
    TPixelFormat format;
    int width;
    Bytes stored;
  };
  const Case cases[] = {
      {"1 bpp, 9 wide", pf1bit, 9, {0xFF, 0x80, 0, 0}},
      {"4 bpp, 3 wide", pf4bit, 3, {0xFF, 0xF0, 0, 0}},
      {"24 bpp, 1 wide", pf24bit, 1, {0xFF, 0xFF, 0xFF, 0}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b = NewPicture(c.format, c.width, 1);
    // Sets the unused bits and padding bytes too, so the writer has to clear them itself. Nine
    // 1-bit pixels, for example, must leave FF 80 00 00: eight bits, one more, then zeros.
    std::fill_n(b.ScanLine(0), b.Stride(), 0xFF);
    const Bytes file = EncodeBmp(b);
    // The picture has one row of 4 bytes, so the end of the file is that whole row.
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), c.stored);
    SaveBmp(b, dir / "padding.bmp");
    EXPECT_EQ(ReadFileBytes(dir / "padding.bmp"), file);
  }
}

// Fills a bitmap with a pattern through the canvas (palette colours for indexed formats).
void DrawPattern(TBitmap& b) {
  const TPaletteEntries* palette = b.Palette();
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      // Both steps are odd, so with a two-colour palette neighbours differ across and down: k is
      // 0, 7, 14 along the top row, giving entries 0, 1, 0.
      const int k = x * 7 + y * 3;
      if (palette) {
        const tagPALETTEENTRY& e = (*palette)[static_cast<std::size_t>(k) % palette->size()];
        testing::SetPixel(b, x, y, RGBColor(e.peRed, e.peGreen, e.peBlue));
      } else {
        // The casts keep the low 8 bits: k = 60 gives a green of 300 - 256 = 44.
        testing::SetPixel(b, x, y, RGBColor(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k * 5), static_cast<std::uint8_t>(255 - k)));
      }
    }
  }
}

TEST(BmpWriter, RoundTripsEveryWidthThroughAFile) {
  TempDir dir;
  for (TPixelFormat format : {pf1bit, pf4bit, pf24bit}) {
    // The widths lie on both sides of byte and 4-byte boundaries. At 1 bpp, 32 pixels fill a
    // 4-byte row exactly and 33 need 8 bytes; at 4 bpp the same step comes between 8 and 9.
    for (int width : {1, 2, 3, 7, 8, 9, 31, 32, 33}) {
      for (int height : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << "format " << format << ", " << width << " x " << height);
        TBitmap original = NewPicture(format, width, height);
        DrawPattern(original);
        const auto path = dir / "round.bmp";
        SaveBmp(original, path);
        EXPECT_EQ(ReadFileBytes(path), EncodeBmp(original));
        TBitmap loaded;
        loaded = ReadBmpFile(path);
        ExpectSamePicture(loaded, original);
      }
    }
  }
}

TEST(BmpWriter, RoundTripsLoadedPictures) {
  std::vector<tagPALETTEENTRY> eight;
  for (std::uint8_t i = 0; i < 8; ++i) eight.push_back({i, static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(i * 3), i});
  // The cases can share these bytes because each picture needs two rows of 4 bytes. At 8 bpp some
  // of them, such as 0x23 = 35, are indices past the 8-entry table.
  const Bytes pixels = {0x01, 0x23, 0x40, 0, 0x56, 0x70, 0x10, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    BmpBuilder file;
  };
  const Case cases[] = {
      {"4 bpp, 8 colours", BmpBuilder().bitsPerPixel(4).width(5).height(2).clrUsed(8).colours(eight).pixels(pixels)},
      {"8 bpp, 8 colours", BmpBuilder().bitsPerPixel(8).width(3).height(-2).clrUsed(8).colours(eight).pixels(pixels)},
      {"16 bpp", BmpBuilder().bitsPerPixel(16).width(2).height(2).pixels(pixels)},
      {"16 bpp, 5-6-5", BmpBuilder().bitsPerPixel(16).compression(3).masks(0xF800, 0x07E0, 0x1F).width(2).height(2).pixels(pixels)},
      {"32 bpp, own masks", BmpBuilder().v5().bitsPerPixel(32).compression(3).masks(0xFF, 0xFF00, 0xFF0000).width(1).height(2).pixels(pixels)},
      {"24 bpp with a colour table", BmpBuilder().width(1).height(2).clrUsed(8).colours(eight).pixels(pixels)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap loaded = DecodeBmp(c.file.bytes());
    // Pictures are compared, not files: the 8 bpp source is stored top row first, while the writer
    // puts the bottom row first.
    ExpectSamePicture(DecodeBmp(EncodeBmp(loaded)), loaded);
  }
}

TEST(BmpWriter, WritesAndReadsLargePicturesAsTheBytesDo) {
  // More rows than one system call takes, with and without a partial last byte, and pictures
  // larger than the blocks that are mapped for huge pages.
  TempDir dir;
  // 37 pixels at 1 bpp leave 5 bits in the last byte and 5 pixels at 4 bpp leave a nibble, while
  // 1000 pixels at 24 bpp make 3000 bytes with no padding.
  for (auto [format, width, height] : {std::tuple{pf1bit, 37, 2500}, {pf4bit, 5, 1100}, {pf24bit, 1000, 1500}}) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TBitmap b = NewPicture(format, width, height);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = b.ScanLine(y);
      for (std::size_t i = 0; i < b.Stride(); ++i) row[i] = static_cast<std::uint8_t>(y * 31 + i);
    }
    SaveBmp(b, dir / "large.bmp");
    const Bytes bytes = EncodeBmp(b);
    EXPECT_EQ(ReadFileBytes(dir / "large.bmp"), bytes);
    TBitmap loaded;
    loaded = ReadBmpFile(dir / "large.bmp");
    // The fill above also reached the padding, which the writer zeroes, so the decoded bytes are
    // the reference here and not b.
    ExpectSamePicture(loaded, DecodeBmp(bytes));
  }
}

TEST(BmpWriter, ReplacesTheWholeContentOfAnExistingFile) {
  TempDir dir;
  // 5000 bytes is far more than a 3 x 3 picture at 1 bpp needs, so old content left at the end
  // would show as extra 0xAA bytes.
  WriteFileBytes(dir / "old.bmp", Bytes(5000, 0xAA));
  const TBitmap b = NewPicture(pf1bit, 3, 3);
  SaveBmp(b, dir / "old.bmp");
  EXPECT_EQ(ReadFileBytes(dir / "old.bmp"), EncodeBmp(b));
}

TEST(BmpWriter, ReportsFilesThatCannotBeWritten) {
  TempDir dir;
  const TBitmap b = NewPicture(pf24bit, 4, 4);
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::string message;
  };
  std::vector<Case> cases = {
      {"missing folder", dir / "missing" / "x.bmp",
       "Cannot create file \"" + (dir / "missing" / "x.bmp").string() + "\". No such file or directory"},
      {"a folder", dir.path(), "Cannot create file \"" + dir.path().string() + "\". Is a directory"},
  };
  // This device can be opened but fails on writing, which reaches the "Cannot write" message
  // instead of "Cannot create". Systems without it skip the case.
  if (std::filesystem::exists("/dev/full"))
    cases.push_back({"a full disk", "/dev/full", "Cannot write file \"/dev/full\". No space left on device"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText([&] { SaveBmp(b, c.path); }), c.message);
  }
}

TEST(BmpWriter, ReplacesAFileOnlyOnceTheNewOneIsComplete) {
  TempDir dir;
  TBitmap b = NewPicture(pf24bit, 20, 20);
  DrawPattern(b);
  const Bytes bytes = EncodeBmp(b);
  // The helper picks the target path and calls back to save there; the callback hands it the
  // EImageError outcome, and the string holds the content a finished file must have.
  ExpectSafeReplace(dir.path(), ".bmp", std::string(bytes.begin(), bytes.end()), [&](const std::filesystem::path& target) {
    return WriteErrorOf<EImageError>([&] { SaveBmp(b, target); });
  });
}

}  // namespace
}  // namespace tarnwick
