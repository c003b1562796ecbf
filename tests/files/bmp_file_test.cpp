// Loading BMP files from disk: the same pictures as decoding from memory, only the bytes the
// picture needs read, and the file errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// A pixel array of n bytes of a pattern that also fills every padding byte.
Bytes Pattern(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return out;
}

std::vector<tagPALETTEENTRY> Grey(std::size_t n) {
  std::vector<tagPALETTEENTRY> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1, 0});
  return out;
}

TEST(ReadBmpFile, GivesWhatDecodingTheBytesGives) {
  // A file is read by position, in pieces (rows in batches, run-length data in chunks), memory
  // in place: both must give the same picture, or the same error.
  RleStream rle;
  for (int y = 0; y < 600; ++y) rle.run(200, static_cast<std::uint8_t>(y)).absolute(3, {1, 2, 3}).endOfLine();
  // Run-length data longer than one piece, so that codes carry over from piece to piece.
  RleStream longRle;
  for (int y = 0; y < 900; ++y) {
    for (int i = 0; i < 20; ++i) longRle.absolute(5, {1, 2, 3, 4, static_cast<std::uint8_t>(y + i)}).run(7, 9);
    longRle.endOfLine();
  }
  const std::size_t rows24 = 900 * 3 * 40;  // 900 x 40 at 24 bpp: 2700-byte rows, no padding
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"small 1 bpp", BmpBuilder().bitsPerPixel(1).width(9).height(3).colours(Grey(2)).pixels(Pattern(12)).bytes()},
      {"24 bpp, bottom row first", BmpBuilder().width(900).height(40).pixels(Pattern(rows24)).bytes()},
      {"24 bpp, top row first", BmpBuilder().width(900).height(-40).pixels(Pattern(rows24)).bytes()},
      {"24 bpp, cut inside a row", BmpBuilder().width(900).height(40).pixels(Pattern(rows24 - 4000)).bytes()},
      {"24 bpp, top first, cut inside a row", BmpBuilder().width(900).height(-40).pixels(Pattern(rows24 - 4000)).bytes()},
      {"24 bpp, longer than its rows", BmpBuilder().width(900).height(40).pixels(Pattern(rows24 + 5000)).bytes()},
      {"1 bpp, 300 wide, more rows than one call takes, padding to clear",
       BmpBuilder().bitsPerPixel(1).width(300).height(3000).colours(Grey(2)).pixels(Pattern(40 * 3000)).bytes()},
      {"1 bpp, top first, cut", BmpBuilder().bitsPerPixel(1).width(300).height(-3000).colours(Grey(2)).pixels(Pattern(40 * 2000 + 3)).bytes()},
      {"24 bpp, 1 wide, padding to clear", BmpBuilder().width(1).height(-20000).pixels(Pattern(4 * 20000)).bytes()},
      {"bit fields, biSizeImage short",
       BmpBuilder().bitsPerPixel(16).compression(3).masks(0xF800, 0x7E0, 0x1F).width(1000).height(40).sizeImage(30001).pixels(Pattern(80000)).bytes()},
      {"4 bpp, core header", BmpBuilder().core().bitsPerPixel(4).width(1001).height(150).colours(Grey(16)).pixels(Pattern(504 * 150)).bytes()},
      {"RLE8", BmpBuilder().bitsPerPixel(8).compression(1).width(210).height(600).colours(Grey(256)).pixels(rle.bytes()).bytes()},
      {"RLE8, data longer than one read",
       BmpBuilder().bitsPerPixel(8).compression(1).width(240).height(900).sizeImage(static_cast<std::uint32_t>(longRle.bytes().size()))
           .colours(Grey(256)).pixels(longRle.bytes()).bytes()},
      {"RLE4, data longer than one read, biSizeImage 0",
       BmpBuilder().bitsPerPixel(4).compression(2).width(240).height(-900).colours(Grey(16)).pixels(longRle.bytes()).bytes()},
      {"a colour table of 20000 entries, most of them skipped",
       BmpBuilder().width(300).height(50).clrUsed(20000).colours(Grey(20000)).pixels(Pattern(900 * 50)).bytes()},
      {"a 4000-byte header", BmpBuilder().headerSize(4000).width(300).height(50).pixels(Pattern(900 * 50)).bytes()},
      {"colour table cut, in a large file", BmpBuilder().width(300).height(50).clrUsed(30000).colours(Grey(20000)).bytes()},
      {"bad magic, large", BmpBuilder().magic("XY").width(900).height(40).pixels(Pattern(rows24)).bytes()},
      {"too large, large file", BmpBuilder().width(100000).height(100000).pixels(Pattern(rows24)).bytes()},
      {"planes 2, large file", BmpBuilder().planes(2).width(900).height(40).pixels(Pattern(rows24)).bytes()},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir / "picture.bmp", c.file);
    TBitmap fromFile;
    TBitmap fromBytes;
    const std::string fileError = ErrorText([&] { fromFile = ReadBmpFile(dir / "picture.bmp"); });
    const std::string bytesError = ErrorText([&] { fromBytes = DecodeBmp(c.file); });
    EXPECT_EQ(fileError, bytesError);
    ExpectSamePicture(fromFile, fromBytes);
  }
}

// N bytes of the pixel array present, of M = stride x height; pixels are missing when N is below
// stride x (height - 1) + the used bytes of a row. The same from a file and from memory.
TEST(ReadBmpFile, MeasuresHowMuchOfThePixelArrayTheFileHolds) {
  struct Case {
    const char* name;
    Bytes file;
    PixelDataExtent extent;  // present, size, last pixel's end
    bool missesPixels;
  };
  const auto oneBit = [](std::size_t n) { return BmpBuilder().bitsPerPixel(1).width(9).height(3).colours(Grey(2)).pixels(Pattern(n)).bytes(); };
  const auto fourBit = [](std::size_t n) { return BmpBuilder().bitsPerPixel(4).width(3).height(3).colours(Grey(16)).pixels(Pattern(n)).bytes(); };
  const auto rgb = [](std::size_t n, int height) { return BmpBuilder().width(5).height(height).pixels(Pattern(n)).bytes(); };
  const Case cases[] = {
      // 1 bpp, 9 wide: stride 4, 2 bytes used.
      {"1 bpp, whole", oneBit(12), {12, 12, 10}, false},
      {"1 bpp, longer than needed", oneBit(20), {12, 12, 10}, false},
      {"1 bpp, cut inside the last row's padding", oneBit(10), {10, 12, 10}, false},
      {"1 bpp, cut inside the last pixel's byte", oneBit(9), {9, 12, 10}, true},
      {"1 bpp, cut in the middle", oneBit(5), {5, 12, 10}, true},
      {"1 bpp, no pixel data", oneBit(0), {0, 12, 10}, true},
      // 4 bpp, 3 wide: stride 4, 2 bytes used.
      {"4 bpp, cut inside the last row's padding", fourBit(10), {10, 12, 10}, false},
      {"4 bpp, cut inside the last pixel's byte", fourBit(9), {9, 12, 10}, true},
      // 24 bpp, 5 wide: stride 16, 15 bytes used.
      {"24 bpp, cut inside the last row's padding", rgb(47, 3), {47, 48, 47}, false},
      {"24 bpp, cut inside the last pixel", rgb(46, 3), {46, 48, 47}, true},
      {"24 bpp top row first, cut in the middle", rgb(20, -3), {20, 48, 47}, true},
      {"bit fields: biSizeImage shorter than the rows",
       BmpBuilder().bitsPerPixel(16).compression(3).masks(0xF800, 0x07E0, 0x1F).width(2).height(2).sizeImage(6).pixels(Pattern(8)).bytes(),
       {6, 8, 8}, true},
      {"run-length data is not measured",
       BmpBuilder().bitsPerPixel(8).compression(1).width(3).height(2).colours(Grey(256)).pixels({3, 1}).bytes(), {0, 0, 0},
       false},
      {"an empty file", {}, {0, 0, 0}, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir / "picture.bmp", c.file);
    PixelDataExtent fromFile{1, 1, 1};
    PixelDataExtent fromBytes{1, 1, 1};
    ReadBmpFile(dir / "picture.bmp", &fromFile);
    DecodeBmp(c.file, kMaxPixelBytes, &fromBytes);
    for (const PixelDataExtent& e : {fromFile, fromBytes}) {
      EXPECT_EQ(e.present, c.extent.present);
      EXPECT_EQ(e.size, c.extent.size);
      EXPECT_EQ(e.lastPixelEnd, c.extent.lastPixelEnd);
      EXPECT_EQ(e.MissesPixels(), c.missesPixels);
    }
  }
}

TEST(ReadBmpFile, ReportsFilesThatCannotBeOpened) {
  TempDir dir;
  const auto missing = dir / "missing.bmp";
  EXPECT_EQ(ErrorText([&] { ReadBmpFile(missing); }),
            "Cannot open file \"" + missing.string() + "\". No such file or directory");
  EXPECT_EQ(ErrorText([&] { ReadBmpFile(dir.path()); }),
            "Cannot open file \"" + dir.path().string() + "\". Is a directory");
}

TEST(ReadBmpFile, KeepsThePictureItHadWhenLoadingFails) {
  TempDir dir;
  WriteFileBytes(dir / "good.bmp", BmpBuilder().width(2).height(2).pixels(Pattern(16)).bytes());
  WriteFileBytes(dir / "bad.bmp", BmpBuilder().planes(3).bytes());
  TBitmap picture = ReadBmpFile(dir / "good.bmp");
  const TBitmap before = picture;
  EXPECT_EQ(ErrorText([&] { picture = ReadBmpFile(dir / "bad.bmp"); }), "Bitmap image is not valid");
  EXPECT_EQ(ErrorText([&] { picture = ReadBmpFile(dir / "missing.bmp"); }),
            "Cannot open file \"" + (dir / "missing.bmp").string() + "\". No such file or directory");
  ExpectSamePicture(picture, before);
}

TEST(ReadBmpFile, ReadsOnlyWhatThePictureNeedsFromHugeFiles) {
  // Files padded far past their pictures (sparse: they take no disk space). The reader reads the
  // headers, the colour-table entries it keeps and the pixel data the width and height can use;
  // the skipped table entries and the padding are never read.
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  constexpr std::uint64_t kAllowedRead = std::uint64_t{1} << 20;
  const Bytes rle3x2 = RleStream().run(3, 1).endOfLine().run(3, 2).endOfPicture().bytes();
  RleStream idle;
  idle.run(3, 1);
  for (int i = 0; i < (1 << 19); ++i) idle.delta(0, 0);
  struct Case {
    const char* name;
    Bytes head;
    std::uint64_t size;  // padded to this size when larger than the head
    std::vector<Bytes> rows;  // top row first, as held
  };
  const Case cases[] = {
      {"1 x 1 at 24 bpp claiming 20000 colour-table entries, 2 GiB",
       BmpBuilder().width(1).height(1).clrUsed(20000).colours(Grey(20000)).pixels({1, 2, 3, 0}).bytes(), 2 * kGiB,
       {{1, 2, 3, 0}}},
      {"3 x 2 RLE8, biSizeImage 0, 1 GiB",
       BmpBuilder().bitsPerPixel(8).compression(1).width(3).height(2).sizeImage(0).colours(Grey(256)).pixels(rle3x2).bytes(),
       kGiB, {{2, 2, 2, 0}, {1, 1, 1, 0}}},
      {"3 x 2 RLE8, biSizeImage 4 GiB, 1 GiB",
       BmpBuilder().bitsPerPixel(8).compression(1).width(3).height(2).sizeImage(0xFFFFFFFF).colours(Grey(256)).pixels(rle3x2).bytes(),
       kGiB, {{2, 2, 2, 0}, {1, 1, 1, 0}}},
      {"3 x 2 RLE8 whose data goes on with 2 MiB of codes that draw nothing",
       BmpBuilder().bitsPerPixel(8).compression(1).width(3).height(2).sizeImage(0xFFFFFFFF).colours(Grey(256))
           .pixels(idle.bytes()).bytes(),
       0, {{0, 0, 0, 0}, {1, 1, 1, 0}}},
  };
  TempDir dir;
  const auto path = dir / "huge.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.head);
    if (c.size > c.head.size()) {
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0) << "cannot make a sparse file here";
    }
    TBitmap picture;
    const std::uint64_t before = BytesReadSoFar();
    picture = ReadBmpFile(path);
    const std::uint64_t read = BytesReadSoFar() - before;
    EXPECT_LT(read, kAllowedRead);
    EXPECT_EQ(AllRows(picture), c.rows);
    ExpectSamePicture(picture, DecodeBmp(c.head));
    std::filesystem::remove(path);
  }
}

TEST(ReadBmpFile, RefusesPipesAndDevicesAtOnce) {
  // Only regular files are read: a pipe or a device may never end, or never start.
  TempDir dir;
  WriteFileBytes(dir / "empty.bmp", {});
  const auto silentPipe = dir / "silent.bmp";  // a writer holds it open and never writes
  ASSERT_EQ(::mkfifo(silentPipe.c_str(), 0600), 0);
  const int writer = ::open(silentPipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const auto lonePipe = dir / "lone.bmp";  // nobody writes
  ASSERT_EQ(::mkfifo(lonePipe.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::string error;
  };
  std::vector<Case> cases = {
      {"an empty file", dir / "empty.bmp", "no error"},
      {"a pipe whose writer never writes", silentPipe, "Stream read error"},
      {"a pipe without writer", lonePipe, "Stream read error"},
  };
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    if (std::filesystem::exists(device)) cases.push_back({device, device, "Stream read error"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture = NewPicture(pf1bit, 3, 3);
    const TBitmap before = picture;
    EXPECT_EQ(ErrorText([&] { picture = ReadBmpFile(c.path); }), c.error);
    if (c.error == "no error") {
      EXPECT_EQ(picture.Width(), 0);
      EXPECT_EQ(picture.Height(), 0);
      EXPECT_EQ(picture.PixelFormat(), pfDevice);
      EXPECT_EQ(picture.Palette(), nullptr);
    } else {
      ExpectSamePicture(picture, before);
    }
  }
  ::close(writer);
}

}  // namespace
}  // namespace tarnwick
