// Loading BMP files from disk: the same pictures as decoding from memory, and the file errors.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/bmp_io.h"
#include "image/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/picture_compare.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

using testing::BmpBuilder;
using testing::Bytes;
using testing::ErrorText;
using testing::ExpectSamePicture;
using testing::RleStream;
using testing::TempDir;
using testing::WriteFileBytes;

// A pixel array of n bytes of a pattern that also fills every padding byte.
Bytes Pattern(std::size_t n) {
  Bytes out(n);
  // The term i * 7 alone would repeat after 256 bytes. Adding i / 251 shifts the sequence: byte 0
  // is 0, but byte 256 is 1793 mod 256 = 1. A row read from the wrong offset therefore differs
  // from the right one.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return out;
}

std::vector<tagPALETTEENTRY> Grey(std::size_t n) {
  std::vector<tagPALETTEENTRY> out;
  // Red and green follow the index while blue stays 1. The cast wraps past 255, so entry 256
  // repeats entry 0; the tables of 20000 entries below are there for their size, not for distinct
  // colours.
  for (std::size_t i = 0; i < n; ++i) out.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1, 0});
  return out;
}

TEST(LoadFromFile, GivesWhatDecodingTheBytesGives) {
  // Large files take the path that reads rows in place; small ones, run-length files and files
  // with huge headers are read whole. Both must give the same picture, or the same error.
  RleStream rle;
  // Each line codes 200 + 3 = 203 pixels of the 210 the RLE8 case declares, so both loading paths
  // must also agree on the 7 pixels left uncoded before the end of line.
  for (int y = 0; y < 600; ++y) rle.run(200, static_cast<std::uint8_t>(y)).absolute(3, {1, 2, 3}).endOfLine();
  const std::size_t rows24 = 900 * 3 * 40;  // 900 x 40 at 24 bpp: 2700-byte rows, no padding
  struct Case {
    const char* name;
    Bytes file;
  };
  // The cuts fall inside a row on purpose. 108000 - 4000 = 104000 bytes hold 38 whole rows of 2700
  // and 1400 bytes of the next. A 300-pixel row at 1 bpp takes 40 bytes, of which 20 bits are
  // padding, and Pattern puts nonzero bits there too. A 1001-pixel row at 4 bpp needs 501 bytes,
  // padded to 504. Keep these numbers in step when changing a width.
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
      {"colour table past the first read",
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
    // The same name is written again for each case, so a case must be loaded before the next one
    // replaces its file.
    WriteFileBytes(dir / "picture.bmp", c.file);
    TBitmap fromFile;
    TBitmap fromBytes;
    // ErrorText turns a thrown error into its text, and gives "no error" when nothing is thrown.
    // Cases that fail and cases that load can so share one comparison.
    const std::string fileError = ErrorText([&] { fromFile.LoadFromFile(dir / "picture.bmp"); });
    const std::string bytesError = ErrorText([&] { fromBytes = DecodeBmp(c.file); });
    EXPECT_EQ(fileError, bytesError);
    // This runs after failures too. DecodeBmp then threw before the assignment, so fromBytes is
    // still a new empty bitmap, and fromFile must be left just as empty.
    ExpectSamePicture(fromFile, fromBytes);
  }
}

TEST(LoadFromFile, ReportsFilesThatCannotBeOpened) {
  TempDir dir;
  const auto missing = dir / "missing.bmp";
  EXPECT_EQ(ErrorText([&] { TBitmap().LoadFromFile(missing); }),
            "Cannot open file \"" + missing.string() + "\". No such file or directory");
  // On POSIX systems a folder can often be opened for reading, with the failure coming at the
  // first read. The expected text makes it an open error all the same, with the folder's own path
  // in it.
  EXPECT_EQ(ErrorText([&] { TBitmap().LoadFromFile(dir.path()); }),
            "Cannot open file \"" + dir.path().string() + "\". Is a directory");
}

TEST(LoadFromFile, KeepsThePictureItHadWhenLoadingFails) {
  TempDir dir;
  // At the builder's 24 bpp, two pixels take 6 bytes, padded to 8, so two rows need the 16 bytes
  // of pattern.
  WriteFileBytes(dir / "good.bmp", BmpBuilder().width(2).height(2).pixels(Pattern(16)).bytes());
  WriteFileBytes(dir / "bad.bmp", BmpBuilder().planes(3).bytes());
  TBitmap picture;
  picture.LoadFromFile(dir / "good.bmp");
  // A copy is the reference here, so the comparison at the end covers whatever ExpectSamePicture
  // looks at, not just the size.
  const TBitmap before = picture;
  EXPECT_EQ(ErrorText([&] { picture.LoadFromFile(dir / "bad.bmp"); }), "Bitmap image is not valid");
  // The first 16 characters are "Cannot open file"; the rest holds the temporary path. The two
  // failures come at different stages: this one before any byte is read, the one above once the
  // header is looked at.
  EXPECT_EQ(ErrorText([&] { picture.LoadFromFile(dir / "missing.bmp"); }).substr(0, 16), "Cannot open file");
  ExpectSamePicture(picture, before);
}

TEST(LoadFromFile, ReadsEmptyFilesAndDevicesWithoutHanging) {
  TempDir dir;
  WriteFileBytes(dir / "empty.bmp", {});
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::string error;
  };
  std::vector<Case> cases = {{"an empty file", dir / "empty.bmp", "no error"}};
  if (std::filesystem::exists("/dev/null")) cases.push_back({"/dev/null", "/dev/null", "no error"});
  // This device never reports an end, so reading it whole before looking at the header would not
  // return. Its first bytes are zeros rather than the letters BM, which gives the format error.
  if (std::filesystem::exists("/dev/zero")) cases.push_back({"/dev/zero", "/dev/zero", "Bitmap image is not valid"});
  const auto fifo = dir / "pipe.bmp";
  // A plain blocking open of a FIFO for reading waits until some process opens it for writing.
  // Nobody does so here, so the load must return by itself and treat the pipe like an empty file.
  if (::mkfifo(fifo.c_str(), 0600) == 0) cases.push_back({"a pipe without writer", fifo, "no error"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture;
    // The picture is first given a size, a format and a colour table. Otherwise a load that did
    // nothing would pass the checks below, since a new bitmap already has the values they expect.
    picture.LoadFromFile(dir / "empty.bmp");
    picture.SetPixelFormat(pf1bit);
    picture.SetSize(3, 3);
    EXPECT_EQ(ErrorText([&] { picture.LoadFromFile(c.path); }), c.error);
    // Empty input counts as a successful load that resets the bitmap. After an error the old
    // picture stays, so these checks apply to the successful cases alone.
    if (c.error == "no error") {
      EXPECT_EQ(picture.Width(), 0);
      EXPECT_EQ(picture.Height(), 0);
      EXPECT_EQ(picture.PixelFormat(), pfDevice);
      EXPECT_EQ(picture.Palette(), nullptr);
    }
  }
}

}  // namespace
}  // namespace tarnwick
