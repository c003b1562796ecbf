// Run-length encoded files (RLE8, RLE4): decoded for display, held as index rows, pfDevice.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/bmp_io.h"
#include "picture/bitmap.h"
#include "picture/display_rows.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// Checks how run-length compressed bitmaps are decoded by comparing the rows held in memory with
// rows written out by hand. A case pairs a stream of codes with the rows it must give; CheckCases
// wraps the stream in a BMP file, decodes it and compares, so the RLE8 and RLE4 tests are tables
// sharing one path. Pixels that no code reaches are expected to be 0. The last test goes a step
// further and renders a decoded row to 32-bit colours.
struct RleCase {
  const char* name;
  RleStream stream;
  std::vector<Bytes> rows;  // top row first, as held: 8 or 4 bits per pixel, 4-byte rows
  std::int32_t height = 2;
  // An explicit 0 differs from no value: 0 goes into the file as it is, while nullopt is replaced
  // by the stream's length.
  std::optional<std::uint32_t> sizeImage = std::nullopt;  // the length of the stream when not given
};

void CheckCases(std::uint16_t bits, int width, const std::vector<RleCase>& cases) {
  // The table has the full 256 or 16 entries, so an index of that depth cannot fall outside it.
  // The colours are all alike because only indices are compared.
  std::vector<tagPALETTEENTRY> colours(bits == 8 ? 256 : 16, {1, 2, 3, 0});
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = c.stream.bytes();
    const TBitmap b = DecodeBmp(BmpBuilder()
                                    .bitsPerPixel(bits)
                                    .compression(bits == 8 ? 1 : 2)
                                    .width(width)
                                    .height(c.height)
                                    .colours(colours)
                                    .sizeImage(c.sizeImage.value_or(static_cast<std::uint32_t>(stream.size())))
                                    .pixels(stream)
                                    .bytes());
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    EXPECT_EQ(AllRows(b), c.rows);
  }
}

TEST(BmpRle, DecodesRle8) {
  // 4 x 2 pictures; the first stored row is the bottom one.
  const Bytes zero = {0, 0, 0, 0};
  // A 4 x 2 picture needs at most (4 x 4 + 4) x 2 + 2 = 42 bytes of data; codes past them are not
  // read, whatever biSizeImage says.
  RleStream idleTo40;
  // A delta takes 4 bytes, so ten of them fill 40 without moving. A one-pixel run then takes bytes
  // 41 and 42, the last that count; after an eleventh delta the same run starts at byte 45 and
  // must draw nothing.
  for (int i = 0; i < 10; ++i) idleTo40.delta(0, 0);
  RleStream idleTo44 = idleTo40;
  idleTo44.delta(0, 0);
  // With biSizeImage 0 the limit is 4 x 2 = 8 bytes: a run, an end of line and two more runs use
  // them up, so run(1, 4) is left out and the top row is 2, 3, 0, 0.
  CheckCases(8, 4, {
      {"runs, end of line, end of picture",
       RleStream().run(2, 5).run(2, 6).endOfLine().run(4, 7).endOfPicture().run(4, 8),
       {{7, 7, 7, 7}, {5, 5, 6, 6}}},
      {"absolute run of odd length, then its pad byte",
       RleStream().absolute(3, {1, 2, 3}).run(1, 9).endOfPicture(),
       {zero, {1, 2, 3, 9}}},
      {"delta right and up", RleStream().run(1, 1).delta(2, 1).run(1, 2), {{0, 0, 0, 2}, {1, 0, 0, 0}}},
      {"a run past the edge is cut, not wrapped",
       RleStream().run(6, 3).run(2, 4).endOfLine().run(1, 5),
       {{5, 0, 0, 0}, {3, 3, 3, 3}}},
      {"an absolute run past the edge is cut; its pad byte still skipped",
       RleStream().absolute(5, {1, 2, 3, 4, 5}).run(1, 8).endOfLine().run(1, 9),
       {{9, 0, 0, 0}, {1, 2, 3, 4}}},
      {"rows past the top are ignored",
       RleStream().endOfLine().endOfLine().run(3, 1).delta(255, 255).run(255, 2).absolute(3, {1, 2, 3}),
       {zero, zero}},
      {"a delta past the edge, then a run on the next line",
       RleStream().delta(200, 0).run(2, 1).endOfLine().run(1, 2),
       {{2, 0, 0, 0}, zero}},
      {"data ending inside an absolute run", RleStream().raw({0, 4, 1, 2}), {zero, {1, 2, 0, 0}}},
      {"data ending inside a delta", RleStream().run(1, 1).raw({0, 2, 1}), {zero, {1, 0, 0, 0}}},
      {"data ending after a count", RleStream().run(1, 1).raw({3}), {zero, {1, 0, 0, 0}}},
      {"stored top row first", RleStream().run(2, 5).endOfLine().run(1, 6), {{5, 5, 0, 0}, {6, 0, 0, 0}}, -2},
      {"biSizeImage bounds the data", RleStream().run(1, 1).run(1, 2), {zero, {1, 0, 0, 0}}, 2, 2},
      {"biSizeImage 0: the data ends after stride x height bytes",
       RleStream().run(1, 1).endOfLine().run(1, 2).run(1, 3).run(1, 4), {{2, 3, 0, 0}, {1, 0, 0, 0}}, 2, 0},
      {"a run inside the most data the picture can need", idleTo40.run(1, 9), {zero, {9, 0, 0, 0}}},
      {"a run past the most data the picture can need", idleTo44.run(1, 9), {zero, zero}, 2, 1000},
  });
}

TEST(BmpRle, DecodesRle4) {
  // 5 x 2 pictures: two pixels a byte, high nibble first.
  const Bytes zero = {0, 0, 0, 0};
  // Nibbles alternate from the start of a run, not by the pixel's place in its byte: after one
  // pixel of F, three pixels of 0x12 are 1, 2, 1, held as 0xF1 0x21.
  CheckCases(4, 5, {
      {"a run alternates the two nibbles", RleStream().run(5, 0x12).endOfPicture(), {zero, {0x12, 0x12, 0x10, 0}}},
      {"a run starting at an odd pixel", RleStream().run(1, 0xF0).run(3, 0x12), {zero, {0xF1, 0x21, 0, 0}}},
      {"absolute runs of odd length",
       RleStream().absolute(3, {0x34, 0x50}).run(2, 0x77).endOfLine().absolute(5, {0x12, 0x34, 0x50}).run(1, 0xEE),
       {{0x12, 0x34, 0x50, 0}, {0x34, 0x57, 0x70, 0}}},
      {"delta and end of line",
       RleStream().run(1, 0x90).delta(3, 0).run(1, 0xA0).endOfLine().run(2, 0xBC),
       {{0xBC, 0, 0, 0}, {0x90, 0x00, 0xA0, 0}}},
      {"a run past the edge is cut", RleStream().run(9, 0x12).run(1, 0xFF), {zero, {0x12, 0x12, 0x10, 0}}},
      {"an absolute run past the edge is cut",
       RleStream().delta(3, 0).absolute(4, {0xAB, 0xCD}).run(1, 0x11),
       {zero, {0x00, 0x0A, 0xB0, 0}}},
  });
}

TEST(BmpRle, DisplaysThroughTheColourTable) {
  // Three runs of 2 bytes each make the biSizeImage of 6.
  const Bytes file = BmpBuilder()
                         .bitsPerPixel(8)
                         .compression(1)
                         .width(3)
                         .clrUsed(2)
                         .sizeImage(6)
                         .colours({{10, 20, 30, 0}, {200, 100, 50, 0}})
                         .pixels(RleStream().run(1, 1).run(1, 0).run(1, 7).bytes())
                         .bytes();
  const TBitmap b = DecodeBmp(file);
  std::uint32_t row[3];
  RenderRowRgb32(b, 0, row);
  // Index 1 is 200, 100, 50, in hex C8, 64, 32, below an opaque FF byte.
  EXPECT_EQ(row[0], 0xFFC86432u);
  EXPECT_EQ(row[1], 0xFF0A141Eu);
  EXPECT_EQ(row[2], 0xFF000000u);  // index 7 is past the table: black
}

}  // namespace
}  // namespace tarnwick
