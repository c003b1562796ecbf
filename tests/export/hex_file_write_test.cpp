/*
 * Checks the writing of hex data files, and of the other exports laid out from a picture's rows,
 * against text or bytes formatted in memory. Some tests save a picture held in memory to a real
 * path; others put a random BMP on disk and write its rows as they are read, which must give what
 * the loaded picture gives. The rest look at what a refused or failed write leaves behind: the
 * message, the open descriptors and the old file. The fixture gives a test its own folder and one
 * small picture. Random data comes from generators with fixed seeds, so a failure can be repeated.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "codecs/pixel_rows.h"
#include "export/binary_file.h"
#include "export/c_header.h"
#include "export/display_layout.h"
#include "export/hex_file.h"
#include "files/destination.h"
#include "files/picture_input.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/safe_replace.h"

namespace tarnwick::exporting {
namespace {

namespace fs = std::filesystem;
using namespace testing;

void SaveHexFile(const fs::path& target, const HexData& data) {
  WriteThrough(target, [&data](Destination& out) { WriteHexFile(out, data); });
}

TBitmap NoisePicture(TPixelFormat format, int width, int height) {
  TBitmap picture = NewPicture(format, width, height);
  // Seeded from the size alone, so a format and size give the same picture in every run.
  std::mt19937 random(static_cast<unsigned>(width * 31 + height));
  // Rounds up to the byte that holds the last pixel: 4001 pixels at 1 bpp take (4001 + 7) / 8 =
  // 501 bytes. The 7 bits of that byte past the width get noise as well.
  const std::size_t used = (static_cast<std::size_t>(width) * static_cast<std::size_t>(picture.BitsPerPixel()) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (std::size_t i = 0; i < used; ++i) row[i] = static_cast<std::uint8_t>(random());
  }
  return picture;
}

// Reading /proc/self/fd takes a descriptor of its own, which is counted too. It is in both counts
// of a comparison and cancels out.
std::size_t OpenDescriptorCount() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A BMP file of random pixels (padding bits and bytes too) and a random colour table: the shape of
// a file whose rows are read as they come.
struct Shape {
  int bitsPerPixel, width, height;
  bool topDown;
  std::uint32_t colours;  // written to the table, and to biClrUsed (0: the format's full table)
};

void WriteRandomBmp(const fs::path& path, const Shape& s, std::mt19937& random) {
  const auto stride =
      static_cast<std::size_t>(RowStride(static_cast<std::uint64_t>(s.width), static_cast<unsigned>(s.bitsPerPixel)));
  // Whole rows with their padding, so that the padding is random too: 13 pixels at 1 bpp use 2
  // bytes of a 4-byte row.
  Bytes pixels(stride * static_cast<std::size_t>(s.height));
  for (std::uint8_t& b : pixels) b = static_cast<std::uint8_t>(random());
  std::vector<tagPALETTEENTRY> table;
  // 24 bpp has no table, 3 colours give 3 entries, and 0 at 4 bpp gives 1 << 4 = 16. Beside a
  // table of 3 entries the random pixels also hold indexes past its end.
  const std::uint32_t entries = s.bitsPerPixel == 24 ? 0 : s.colours != 0 ? s.colours : 1u << s.bitsPerPixel;
  for (std::uint32_t i = 0; i < entries; ++i) {
    // A braced list is evaluated from left to right, so the generator's values reach the same
    // members with every compiler.
    table.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 0});
  }
  // A negative height is how a BMP says that its rows run from the top down.
  WriteFileBytes(path, BmpBuilder()
                           .width(s.width)
                           .height(s.topDown ? -s.height : s.height)
                           .bitsPerPixel(static_cast<std::uint16_t>(s.bitsPerPixel))
                           .clrUsed(s.colours)
                           .colours(table)
                           .pixels(pixels)
                           .bytes());
}

class HexFileWriteTest : public ::testing::Test {
 protected:
  TempDir dir;
  const HexData small{"in.bmp", NewPicture(pf1bit, 16, 2), std::nullopt};
};

TEST_F(HexFileWriteTest, WritesTheSameBytesAsFormatHexFileOverALongerOldFile) {
  struct Case {
    const char* name;
    TPixelFormat format;
    int width;
    int height;
  };
  // Sizes whose text spans several write blocks and ends inside one.
  const Case cases[] = {{"1 bpp", pf1bit, 4001, 400}, {"4 bpp", pf4bit, 1501, 500}, {"24 bpp", pf24bit, 1001, 300}};
  const fs::path target = dir / "out.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old file has to be the longer one, or bytes left behind the new end would not show. The
    // 24 bpp text, for one, takes 1001 * 300 words of 12 characters, about 3.6 million.
    WriteFileText(target, std::string(4'000'000, 'x'));
    const HexData data = HexDataOf(NoisePicture(c.format, c.width, c.height), target.string());
    SaveHexFile(target, data);
    const std::string expected = FormatHexFile(data);
    // Compared with == inside EXPECT_TRUE, so a difference prints one sentence and not megabytes
    // of text.
    EXPECT_TRUE(ReadFileText(target) == expected) << "the file differs from the formatted text";
  }
}

// tarnwick-cli writes the hex data file of an uncompressed BMP as it reads its rows: the bytes of
// the file of the picture loaded, whatever the format, the row order, the bytes in the padding, the
// colour table's length or the size of the blocks read.
TEST_F(HexFileWriteTest, WritesAFilesRowsAsTheyAreReadExactlyAsThePictureLoaded) {
  // The widths meet different row ends: 13 pixels at 1 bpp leave 3 free bits and 2 padding bytes,
  // 64 fill 8 bytes with no padding, and one 24 bpp pixel has 1 padding byte.
  const Shape shapes[] = {{1, 1, 1, false, 2}, {1, 13, 5, true, 2}, {1, 64, 9, false, 2}, {4, 5, 3, false, 3},
                          {4, 31, 8, true, 0}, {24, 1, 1, false, 0}, {24, 7, 6, false, 0}, {24, 33, 20, true, 0}};
  std::mt19937 random(11);
  for (const Shape& s : shapes) {
    WriteRandomBmp(dir / "picture.bmp", s, random);
    const std::string expected = FormatHexFile(HexDataOf(ReadBmpFile(dir / "picture.bmp"), "picture.bmp"));
    // A block of 1 byte is smaller than any BMP row, which takes at least 4. One of 40 bytes has
    // room for ten rows of the 13-pixel shape, but not for one of 33 pixels at 24 bpp (99 bytes,
    // 100 with padding).
    for (const std::size_t blockBytes : {std::size_t{1}, std::size_t{40}, PixelRows::kBlockBytes}) {
      SCOPED_TRACE(::testing::Message() << s.bitsPerPixel << " bpp, " << s.width << "x" << s.height
                                        << (s.topDown ? " top-down" : "") << ", blocks of " << blockBytes);
      const std::optional<PixelRows> rows = OpenBmpPixelRows(dir / "picture.bmp", kMaxPixelBytes, blockBytes);
      ASSERT_TRUE(rows.has_value());
      // The source name is part of the text, so it must be the one given for the expected text.
      EXPECT_EQ(WrittenToMemory([&](Destination& out) { WriteHexFile(out, *rows, "picture.bmp"); }), expected);
    }
  }
}

// Every other container of a file's rows is laid out from them as they are read, too: the C
// header (of every part and with an RGB565 table) and the binary file in every layout the format
// takes are those of the picture loaded, down to blocks of one row, where the pages layout must
// still hold its 8 rows at once.
TEST_F(HexFileWriteTest, WritesEveryLayoutOfAFilesRowsExactlyAsThePictureLoaded) {
  // The heights fall on both sides of the 8 rows of a page: 17 is two pages and one row, 8 is
  // exactly one page, and 7 or less never fills one.
  const Shape shapes[] = {{1, 13, 17, true, 2}, {1, 130, 9, false, 2}, {1, 3, 8, false, 2},
                          {4, 5, 3, false, 3},  {4, 33, 7, true, 0},   {24, 17, 6, false, 0}};
  const DisplayLayout layouts[] = {DisplayLayout::Rows,   DisplayLayout::RowsLsb,       DisplayLayout::Pages,
                                   DisplayLayout::Rgb565, DisplayLayout::Rgb565Swapped, DisplayLayout::Grey4};
  std::mt19937 random(5);
  for (const Shape& s : shapes) {
    WriteRandomBmp(dir / "picture.bmp", s, random);
    const TBitmap loaded = ReadBmpFile(dir / "picture.bmp");
    for (const std::size_t blockBytes : {std::size_t{1}, std::size_t{40}, PixelRows::kBlockBytes}) {
      const std::optional<PixelRows> rows = OpenBmpPixelRows(dir / "picture.bmp", kMaxPixelBytes, blockBytes);
      ASSERT_TRUE(rows.has_value());
      for (const DisplayLayout layout : layouts) {
        if (LayoutProblem(layout, loaded.PixelFormat())) continue;
        SCOPED_TRACE(::testing::Message() << s.bitsPerPixel << " bpp, " << s.width << "x" << s.height
                                          << (s.topDown ? " top-down" : "") << ", blocks of " << blockBytes << ", "
                                          << LayoutName(layout));
        EXPECT_EQ(FormatBinary(LaidOutPicture(*rows, layout)), FormatBinary(LaidOutPicture(loaded, layout)));
        for (const CHeaderOptions::Part part : {CHeaderOptions::Part::Whole, CHeaderOptions::Part::Definitions}) {
          CHeaderOptions options;
          options.layout = layout;
          options.paletteRgb565 = s.bitsPerPixel == 4;
          options.part = part;
          options.headerName = "picture.h";
          EXPECT_EQ(WrittenToMemory([&](Destination& out) { WriteCHeader(out, *rows, "picture.bmp", "picture", options); }),
                    FormatCHeader(HexDataOf(loaded, "picture.bmp"), "picture", options));
        }
      }
    }
  }
}

TEST_F(HexFileWriteTest, ReportsTheFileAndTheSystemsReasonAndClosesTheFile) {
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    fs::path target;
    std::string message;
  };
  // /dev/full opens like any file and fails only when written to, so it reaches the write error;
  // the other two targets fail on creation.
  const Case cases[] = {
      {"folder that does not exist", dir / "missing" / "out.txt",
       "Cannot create file \"" + (dir / "missing" / "out.txt").string() + "\". No such file or directory"},
      {"a folder", dir / "folder", "Cannot create file \"" + (dir / "folder").string() + "\". Is a directory"},
      {"a full disk", "/dev/full", "Cannot write file \"/dev/full\". No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before the save, so that a descriptor left open by the failed write shows as a
    // difference.
    const std::size_t descriptors = OpenDescriptorCount();
    EXPECT_EQ(ErrorText<EImageError>([&] { SaveHexFile(c.target, small); }), c.message);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // A file of several blocks, written by the sink's own thread while the next block is made.
  const HexData large = HexDataOf(NoisePicture(pf24bit, 600, 300), "in.bmp");
  EXPECT_EQ(ErrorText<EImageError>([&] { SaveHexFile("/dev/full", large); }),
            "Cannot write file \"/dev/full\". No space left on device");
}

TEST_F(HexFileWriteTest, ReplacesAFileOnlyOnceTheNewOneIsComplete) {
  const HexData data = HexDataOf(NoisePicture(pf24bit, 9, 11), "in.bmp");
  // The expected text and the saved file must come from the same data, as the helper compares
  // complete files.
  ExpectSafeReplace(dir.path(), ".txt", FormatHexFile(data), [&](const fs::path& target) {
    return WriteErrorOf<EImageError>([&] { SaveHexFile(target, data); });
  });
}

TEST_F(HexFileWriteTest, LeavesAnExistingFileUntouchedWhenItCannotBeOpened) {
  const fs::path target = dir / "kept.txt";
  WriteFileText(target, "old content\r\n");
  const Unwritable unwritable(target, fs::perms::owner_read);
  // Root may write to a file whatever its permission bits say, so the test cannot run there unless
  // the file system offers another way.
  if (!unwritable.ok()) GTEST_SKIP() << "this file system cannot make a file unwritable for root";
  const std::string message = ErrorText<EImageError>([&] { SaveHexFile(target, small); });
  // Only the start is compared; the system's reason after it may differ with the way the file was
  // made unwritable.
  EXPECT_TRUE(message.starts_with("Cannot create file \"" + target.string() + "\". ")) << message;
  EXPECT_EQ(ReadFileText(target), "old content\r\n");
  // The folder must hold nothing else, so a temporary file left behind fails the test too.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"kept.txt"});
}

TEST_F(HexFileWriteTest, RefusesAPictureWithoutHexLayoutBeforeCreatingAnyFile) {
  const fs::path target = dir / "kept.txt";
  WriteFileText(target, "old content\r\n");
  // The picture is put into a HexData inside the macro as well, so an exception from that step or
  // from the write satisfies it.
  EXPECT_THROW(SaveHexFile(target, HexDataOf(NewPicture(pf8bit, 2, 2), "in.bmp")), std::invalid_argument);
  EXPECT_EQ(ReadFileText(target), "old content\r\n");
  EXPECT_THROW(SaveHexFile(dir / "new.txt", HexDataOf(TBitmap(), "in.bmp")), std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST_F(HexFileWriteTest, WritesToAnOpenDescriptorAndLeavesItOpen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Destination out = Destination::Borrowed(fds[1], "standard output");
  // Nobody reads the pipe yet, so the text must fit in its buffer or the write would block. The
  // few lines of `small` do.
  WriteHexFile(out, small);
  out.Commit();
  EXPECT_EQ(::write(fds[1], "!", 1), 1);  // still open
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  // read() returns 0 only once the write end is closed, as it is just above; with it open the loop
  // would wait for ever.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(text, FormatHexFile(small) + "!");
}

}  // namespace
}  // namespace tarnwick::exporting
