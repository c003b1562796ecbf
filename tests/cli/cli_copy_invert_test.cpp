// tarnwick-cli's copy and inversion of 1 and 4 bpp pictures, looked at as a user sees them: the
// saved BMP shows the original's colours (copy) or their inverses (inversion) at every pixel, and
// the hex data file of a 1 bpp inversion holds the original's words with every pixel bit flipped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "picture/bitmap.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// The words of a hex data file's pixel data, one list per line.
std::vector<Bytes> HexWordLines(const std::string& text) {
  std::vector<Bytes> lines;
  // Starts at the heading so that hex numbers before it are not taken for pixels. Without the
  // heading, find gives npos and substr throws, which fails the test.
  std::istringstream in(text.substr(text.find("Pixel data")));
  std::string line;
  // Drops the heading's own line.
  std::getline(in, line);
  while (std::getline(in, line)) {
    Bytes words;
    for (std::size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2)) {
      // Reads exactly two digits, so "0x3C" gives 60 and a longer word would be cut to its first
      // byte.
      words.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(at + 2, 2), nullptr, 16)));
    }
    // Lines without words are left out, so that the count of lists can be compared with the
    // picture's height.
    if (!words.empty()) lines.push_back(words);
  }
  return lines;
}

TEST_F(CliTest, CopyAndInversionOfIndexedPicturesShowTheOriginalsColoursAndTheirInverses) {
  TPaletteEntries own16, own6;
  for (int i = 0; i < 16; ++i) {
    // At i = 15 the channels are 240, 60 and 105, so none overflows its byte, and no two entries
    // are the same colour.
    own16.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 13),
                     static_cast<std::uint8_t>(i * 7), 0});
  }
  for (int i = 0; i < 6; ++i) {
    // Six entries are fewer than the 16 that 4 bpp can address, which is why the case limits its
    // pixels to indices 0 to 5.
    own6.push_back({static_cast<std::uint8_t>(40 * i), 90, static_cast<std::uint8_t>(200 - i), 0});
  }
  struct Case {
    std::string name;
    TPixelFormat format;
    TPaletteEntries table;
    unsigned indices;  // pixels take indices 0 .. indices - 1
  };
  const std::vector<Case> cases = {
      {"1 bpp black, white", pf1bit, {{0, 0, 0, 0}, {255, 255, 255, 0}}, 2},
      {"1 bpp white, black", pf1bit, {{255, 255, 255, 0}, {0, 0, 0, 0}}, 2},
      {"4 bpp own table", pf4bit, own16, 16},
      {"4 bpp own table of 6", pf4bit, own6, 6},
  };
  const int height = 3;
  for (const Case& c : cases) {
    // The widths lie on both sides of a byte boundary at 1 bpp, and the odd ones end in half a
    // byte at 4 bpp.
    for (int width : {1, 7, 8, 9, 13}) {
      SCOPED_TRACE(c.name + ", width " + std::to_string(width));
      const TBitmap picture = PictureOf(c.format, width, height, c.table, [&](int x, int y) {
        return static_cast<std::uint32_t>((x * 5 + y * 3 + x / 3) % c.indices);
      });
      SaveBmp(picture, Path("in.bmp"));
      const ProgramRun copy = Cli({"convert", "--copy", "in.bmp", "--bmp", "copy.bmp", "--force"});
      ASSERT_EQ(copy.exitCode, 0) << copy.err;
      const ProgramRun invert =
          Cli({"convert", "--invert", "in.bmp", "--bmp", "invert.bmp", "--hex", "invert.txt", "--force"});
      ASSERT_EQ(invert.exitCode, 0) << invert.err;

      // The original is read back from its file too, so all three pictures have come through the
      // same loading.
      const TBitmap original = LoadedPicture(Path("in.bmp"));
      const TBitmap copied = LoadedPicture(Path("copy.bmp"));
      const TBitmap inverted = LoadedPicture(Path("invert.bmp"));
      // Format and size are settled first, because the pixel loops below use the original's width
      // and height on both results.
      for (const TBitmap* result : {&copied, &inverted}) {
        ASSERT_EQ(result->PixelFormat(), c.format);
        ASSERT_EQ(result->Width(), width);
        ASSERT_EQ(result->Height(), height);
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
          // Colours are compared after the table lookup, so a result may use other indices or
          // another table as long as it looks right. Entry 1 of own16, (16, 242, 7), must turn
          // into (239, 13, 248).
          const Rgb o = ShownColour(original, x, y);
          EXPECT_EQ(ShownColour(copied, x, y), o);
          EXPECT_EQ(ShownColour(inverted, x, y), (Rgb{static_cast<std::uint8_t>(255 - o.r),
                                                     static_cast<std::uint8_t>(255 - o.g),
                                                     static_cast<std::uint8_t>(255 - o.b)}));
        }
      }

      if (c.format != pf1bit) continue;
      ASSERT_EQ(Cli({"hex", "in.bmp", "-o", "in.txt", "--force"}).exitCode, 0);
      std::vector<Bytes> expected = HexWordLines(ReadFileText(Path("in.txt")));
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(height));
      // Unused low bits in a row's last byte: 3 for width 13. The outer % 8 turns the 8 that width
      // 8 would give into 0.
      const int freeBits = (8 - width % 8) % 8;
      for (Bytes& row : expected) {
        ASSERT_EQ(row.size(), static_cast<std::size_t>((width + 7) / 8));
        for (std::uint8_t& word : row) word = static_cast<std::uint8_t>(~word);
        // The flip also set the unused bits, which the inverted file must hold as 0. For width 13
        // a last byte 0xA8 flips to 0x57, and the mask leaves 0x50.
        row.back() = static_cast<std::uint8_t>(row.back() & (0xFF << freeBits));
      }
      EXPECT_EQ(HexWordLines(ReadFileText(Path("invert.txt"))), expected);
    }
  }
}

}  // namespace
}  // namespace tarnwick
