// The probe against the full decode: for every valid file the same format, size, pixel format,
// bits, palette and (BMP) pixel-data extent; for a damaged header the decoder's own error; for
// damaged data beyond the headers, no error (the decoder's alone).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "codecs/picture_probe.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/picture_encoders.h"

namespace tarnwick {
namespace {

using testing::Bytes;
using testing::GifContent;
using testing::GifImage;
using testing::JpegContent;
using testing::PngContent;

// Zero rows for a PNG of the given header.
PngContent Png(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t depth) {
  // Width and height reach the encoder unchecked; a palette type (3) still needs its palette from
  // the caller before it is encoded.
  PngContent c;
  c.width = width;
  c.height = height;
  c.colourType = colourType;
  c.bitDepth = depth;
  // Samples per pixel by PNG colour type: grey (0) and palette (3) have 1, RGB (2) has 3, grey
  // with alpha (4) has 2, RGBA (6) has 4.
  const unsigned channels = colourType == 0 || colourType == 3 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
  // A row's bits are rounded up to whole bytes, since a PNG row starts on a byte: 9 pixels of 1
  // bit take (9 + 7) / 8 = 2 bytes, 9 pixels of 16-bit RGB take 54.
  const std::size_t rowBytes = (std::size_t{width} * channels * depth + 7) / 8;
  c.rows.assign(rowBytes * height, 0);
  return c;
}

// Gives n colours whose channels differ from one another, so that swapped channels or shifted
// entries show in a comparison: entry 0 is (0, 255, 0), entry 1 is (7, 254, 3). The casts wrap
// modulo 256, which red first does at entry 37.
std::vector<std::array<std::uint8_t, 3>> Colours(std::size_t n) {
  std::vector<std::array<std::uint8_t, 3>> colours;
  for (std::size_t i = 0; i < n; ++i) {
    colours.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)});
  }
  return colours;
}

// The content is taken by value, so the change edits a private copy before encoding. The default,
// an empty function, tests false and is skipped; calling it would throw.
Bytes PngOf(PngContent c, const std::function<void(PngContent&)>& change = {}) {
  if (change) change(c);
  return testing::EncodePng(c);
}

// 19 x 9 is a multiple of 8 in neither direction, so the blocks at the right and bottom edges are
// only partly covered by the picture.
Bytes JpegOf(int components, bool progressive) {
  JpegContent c;
  c.width = 19;
  c.height = 9;
  c.components = components;
  c.progressive = progressive;
  c.samples.assign(static_cast<std::size_t>(c.width * c.height * components), 77);
  return testing::EncodeJpeg(c);
}

// Fills the image with index 0 over its own width and height, replacing whatever pixels it came
// with, so callers set only its place, size, tables and flags. The image size may differ from the
// screen size.
Bytes GifOf(int width, int height, std::size_t globalColours, GifImage image) {
  GifContent c;
  c.width = width;
  c.height = height;
  c.colours = Colours(globalColours);
  image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 0);
  c.images.push_back(image);
  return testing::EncodeGif(c);
}

struct ValidCase {
  const char* name;
  Bytes file;
};

// The decoding test reads each of these outside a try block, so an entry the decoder throws on
// fails that test. The empty file and the two cut BMPs are thus held to be loadable.
std::vector<ValidCase> ValidFiles() {
  const auto bmp = [](int bits, std::vector<std::uint32_t> palette) {
    // A chequerboard of values 0 and 1, so a palette of two colours is enough at every indexed
    // depth.
    return testing::BmpFile(5, 3, bits, palette, [](int x, int y) -> std::uint32_t { return (x + y) % 2; });
  };
  Bytes cut = bmp(24, {});
  // A 24 bpp row of 5 pixels is 15 bytes padded to 16. Cutting 7 bytes takes the padding and the
  // last two pixels stored; cutting 1, as below, takes padding alone.
  cut.resize(cut.size() - 7);
  Bytes cutLastPadding = bmp(24, {});
  cutLastPadding.resize(cutLastPadding.size() - 1);
  // A 2 x 2 image at (1, 1) leaves part of the 4 x 3 screen uncovered, unlike the image named
  // whole.
  GifImage inside;
  inside.left = 1;
  inside.top = 1;
  inside.width = 2;
  inside.height = 2;
  GifImage transparentInside = inside;
  // The pixels are all index 0, so index 1 is declared transparent without any pixel using it.
  transparentInside.transparent = 1;
  GifImage local;
  local.width = 4;
  local.height = 3;
  local.interlaced = true;
  // 32 local colours against a global table of 2: a probe that looked only at the global table
  // would report the wrong colours.
  local.localColours = Colours(32);
  GifImage whole;
  whole.width = 4;
  whole.height = 3;
  return {
      {"empty file", {}},
      {"BMP 1 bpp", bmp(1, {0x000000, 0xFFFFFF})},
      {"BMP 4 bpp", bmp(4, {0x102030, 0x405060, 0x708090})},
      {"BMP 8 bpp", bmp(8, {0x102030, 0x405060})},
      {"BMP 24 bpp", bmp(24, {})},
      {"BMP 24 bpp with a colour table", bmp(24, {0x102030, 0x405060, 0x708090})},
      {"BMP cut in its pixels", cut},
      {"BMP cut in its last padding", cutLastPadding},
      {"BMP core header", testing::BmpBuilder().core().width(3).height(2).bitsPerPixel(24).pixels(Bytes(24, 1)).bytes()},
      {"BMP top down", testing::BmpBuilder().width(3).height(-2).bitsPerPixel(24).pixels(Bytes(24, 1)).bytes()},
      {"BMP run-length", testing::BmpBuilder().bitsPerPixel(8).compression(1).width(3).height(2)
                             .colours(std::vector<tagPALETTEENTRY>(256)).pixels({3, 1, 0, 1}).bytes()},
      {"BMP 16 bpp bit fields", testing::BmpBuilder().bitsPerPixel(16).compression(3).masks(0xF800, 0x07E0, 0x1F)
                                    .width(3).height(3).sizeImage(12).pixels(Bytes(24, 7)).bytes()},
      {"PNG palette of 2", PngOf(Png(9, 3, 3, 1), [](PngContent& c) { c.palette = Colours(2); })},
      {"PNG palette of 1", PngOf(Png(9, 3, 3, 1), [](PngContent& c) { c.palette = Colours(1); })},
      {"PNG palette of 5 in 4 bits", PngOf(Png(9, 3, 3, 4), [](PngContent& c) { c.palette = Colours(5); })},
      {"PNG palette of 16 in 8 bits", PngOf(Png(9, 3, 3, 8), [](PngContent& c) { c.palette = Colours(16); })},
      {"PNG palette of 17", PngOf(Png(9, 3, 3, 8), [](PngContent& c) { c.palette = Colours(17); })},
      {"PNG palette with alpha", PngOf(Png(9, 3, 3, 2), [](PngContent& c) {
         c.palette = Colours(3);
         // Two alpha values for three colours: PNG lets the list be short, and the entries beyond
         // it are opaque.
         c.paletteAlpha = {0, 128};
       })},
      {"PNG interlaced palette", PngOf(Png(9, 9, 3, 4), [](PngContent& c) {
         c.palette = Colours(4);
         c.interlaced = true;
       })},
      {"PNG grey 1 bit", PngOf(Png(9, 3, 0, 1))},
      {"PNG grey 2 bits with a key", PngOf(Png(9, 3, 0, 2), [](PngContent& c) { c.key = std::array<std::uint16_t, 3>{2, 0, 0}; })},
      {"PNG grey 4 bits", PngOf(Png(9, 3, 0, 4))},
      {"PNG grey 8 bits", PngOf(Png(9, 3, 0, 8))},
      {"PNG grey 16 bits", PngOf(Png(9, 3, 0, 16))},
      {"PNG RGB", PngOf(Png(9, 3, 2, 8))},
      {"PNG RGB with a key", PngOf(Png(9, 3, 2, 8), [](PngContent& c) { c.key = std::array<std::uint16_t, 3>{1, 2, 3}; })},
      {"PNG RGB 16 bits", PngOf(Png(9, 3, 2, 16))},
      {"PNG RGBA", PngOf(Png(9, 3, 6, 8))},
      {"PNG grey and alpha", PngOf(Png(9, 3, 4, 8))},
      {"PNG interlaced RGB", PngOf(Png(9, 9, 2, 8), [](PngContent& c) { c.interlaced = true; })},
      {"JPEG grey", JpegOf(1, false)},
      {"JPEG colour", JpegOf(3, false)},
      {"JPEG progressive", JpegOf(3, true)},
      {"JPEG CMYK", JpegOf(4, false)},
      {"GIF covering its screen", GifOf(4, 3, 4, whole)},
      {"GIF inside its screen", GifOf(4, 3, 2, inside)},
      {"GIF inside its screen, transparent", GifOf(4, 3, 2, transparentInside)},
      {"GIF of 16 colours inside its screen", GifOf(4, 3, 16, inside)},
      {"GIF with a local table", GifOf(4, 3, 2, local)},
  };
}

TEST(PictureProbe, SaysWhatTheDecodeGivesForEveryValidFile) {
  PictureReadOptions options;
  // Unequal channels make a mix-up visible wherever the background enters a palette.
  options.background = {10, 200, 30, 0};
  for (const ValidCase& c : ValidFiles()) {
    SCOPED_TRACE(c.name);
    PixelDataExtent extent;
    PictureFileFormat format = PictureFileFormat::Bmp;
    const TBitmap picture = DecodePicture(c.file, options, &extent, &format);
    MemorySource source(c.file);
    const PictureProbe probe = ProbePicture(source, options);
    EXPECT_EQ(probe.format, format);
    EXPECT_EQ(probe.width, picture.Width());
    EXPECT_EQ(probe.height, picture.Height());
    EXPECT_EQ(probe.pixelFormat, picture.PixelFormat());
    EXPECT_EQ(probe.bitsPerPixel, picture.BitsPerPixel());
    // A picture without a palette gives null, which becomes an empty table here, so the probe must
    // report no colours for it.
    const TPaletteEntries decoded = picture.Palette() ? *picture.Palette() : TPaletteEntries{};
    // Fatal, because the loop below indexes the probe's palette by the decoded size and could run
    // past a shorter one.
    ASSERT_EQ(probe.palette.size(), decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(probe.palette[i].peRed, decoded[i].peRed) << i;
      EXPECT_EQ(probe.palette[i].peGreen, decoded[i].peGreen) << i;
      EXPECT_EQ(probe.palette[i].peBlue, decoded[i].peBlue) << i;
      EXPECT_EQ(probe.palette[i].peFlags, decoded[i].peFlags) << i;
    }
    // The decode's extent starts default-constructed, so where the decoder leaves it alone the
    // probe must report those same defaults.
    EXPECT_EQ(probe.extent.present, extent.present);
    EXPECT_EQ(probe.extent.size, extent.size);
    EXPECT_EQ(probe.extent.lastPixelEnd, extent.lastPixelEnd);
    EXPECT_EQ(probe.extent.MissesPixels(), extent.MissesPixels());
  }
}

// The rule for bad files: what the probe reads, it refuses exactly as the decoder does (the same
// kind, the same words); what it does not read is the decoder's to refuse.
TEST(PictureProbe, RefusesADamagedHeaderAsTheDecoderDoesAndLeavesDamagedDataToIt) {
  Bytes png = PngOf(Png(9, 3, 2, 8));
  Bytes badIhdr = png;
  // The width starts at byte 16, after the 8-byte signature and the chunk's length and type.
  // Flipping 0x40 in its high byte turns 9 into 1073741833.
  badIhdr[16] ^= 0x40;  // the width, under the header's CRC
  Bytes badIhdrCrc = png;
  // 9 becomes 8, a size within the limits, so the CRC is what is left to refuse.
  badIhdrCrc[19] ^= 0x01;  // the width's last byte: a small picture, a wrong CRC
  Bytes pngSignatureOnly(png.begin(), png.begin() + 8);
  Bytes pngNoPalette = PngOf(Png(9, 3, 2, 8));
  pngNoPalette[25] = 3;  // colour type 3, but no PLTE (and a wrong CRC)
  Bytes pngCutInData = png;
  // Removes the 12-byte IEND chunk and the 8 bytes before it, leaving the header whole.
  pngCutInData.resize(png.size() - 20);
  const Bytes jpeg = JpegOf(3, false);
  // Twenty bytes are too few to reach the frame header, which holds the size.
  const Bytes jpegHeaderOnly(jpeg.begin(), jpeg.begin() + 20);
  Bytes jpegCutInData = jpeg;
  jpegCutInData.resize(jpeg.size() - 4);
  GifImage whole;
  whole.width = 4;
  whole.height = 3;
  const Bytes gif = GifOf(4, 3, 4, whole);
  // The 6-byte signature and the 7-byte screen descriptor, with no colour table or image after
  // them.
  const Bytes gifScreenOnly(gif.begin(), gif.begin() + 13);
  Bytes gifNoScreen = gif;
  // The screen width is a little-endian 16-bit value at bytes 6 and 7.
  gifNoScreen[6] = gifNoScreen[7] = 0;
  Bytes gifCutInData = gif;
  gifCutInData.resize(gif.size() - 4);
  Bytes bmpPlanes = testing::BmpBuilder().width(3).height(2).bitsPerPixel(24).planes(2).pixels(Bytes(24, 1)).bytes();
  // The right signature, but fewer bytes than the 14 of a BMP file header.
  const Bytes bmpShort = {'B', 'M', 0x10, 0, 0, 0};
  const Bytes bmpNotABitmap = {'t', 'e', 'x', 't', '\n', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  PictureReadOptions small;
  // Even the smallest picture tried with this limit, the 4 x 3 GIF, needs 12 bytes with rows
  // padded to four.
  small.maxPixelBytes = 8;

  struct Case {
    const char* name;
    Bytes file;
    PictureReadOptions options;
    // False where the damage lies beyond what the probe reads: it must then succeed though the
    // decoder fails.
    bool probeRefuses;
  };
  const std::vector<Case> cases = {
      {"PNG header CRC", badIhdr, {}, true},
      {"PNG header CRC, small width", badIhdrCrc, {}, true},
      {"PNG signature only", pngSignatureOnly, {}, true},
      {"PNG past the size limit", png, small, true},
      {"JPEG past the size limit", jpeg, small, true},
      {"GIF past the size limit", gif, small, true},
      {"BMP past the size limit", testing::BmpFile(9, 9, 24, {}, [](int, int) { return 0u; }), small, true},
      {"JPEG cut in its header", jpegHeaderOnly, {}, true},
      {"GIF cut after its screen", gifScreenOnly, {}, true},
      {"GIF screen of no pixels", gifNoScreen, {}, true},
      {"BMP two planes", bmpPlanes, {}, true},
      {"BMP short", bmpShort, {}, true},
      {"BMP no signature", bmpNotABitmap, {}, true},
      {"PNG colour type without palette", pngNoPalette, {}, true},
      {"PNG cut in its data", pngCutInData, {}, false},
      {"JPEG cut in its data", jpegCutInData, {}, false},
      {"GIF cut in its data", gifCutInData, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string decodeError;
    ImageErrorKind decodeKind{};
    // The decoder runs first because its message and kind are the expected values for the probe.
    // Only EImageError is caught; another exception type ends the test as a failure.
    try {
      DecodePicture(c.file, c.options);
      ADD_FAILURE() << "the decoder took it";
    } catch (const EImageError& e) {
      decodeError = e.what();
      decodeKind = e.kind();
    }
    MemorySource source(c.file);
    if (!c.probeRefuses) {
      EXPECT_NO_THROW(ProbePicture(source, c.options));
      continue;
    }
    try {
      ProbePicture(source, c.options);
      ADD_FAILURE() << "the probe took it; the decoder said: " << decodeError;
    } catch (const EImageError& e) {
      // Comparing with a std::string compares the text, not the pointers.
      EXPECT_EQ(e.what(), decodeError);
      EXPECT_EQ(e.kind(), decodeKind);
    }
  }
}

}  // namespace
}  // namespace tarnwick
