// Reading PNG, JPEG and GIF files: every colour type and bit depth into the picture model, the
// transparency rule, the format picked by signature, damaged and hostile files refused with their
// messages, and huge claims refused before anything is read or allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "codecs/picture_file.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

using Colour = std::array<std::uint8_t, 3>;

// Checks the picture readers from end to end: small pictures are encoded in memory by the test
// encoders, decoded again, and compared pixel by pixel with pictures built by hand. Tables of
// cases go through two shared runners, one for files that must load and one for files that must be
// refused with an exact message, and both try the bytes in memory and then the same bytes on disk.
// Damaged files start as good encoder output that is cut, flipped or patched at known offsets.
// Separate tests measure how much is read and allocated for huge claims, and check how the format
// is picked.
const std::string kTooLarge = EImageError::TooLarge().what();

// Big-endian 16-bit samples, as a PNG file holds them.
Bytes Be16(std::initializer_list<std::uint16_t> samples) {
  // The high byte goes first and the second cast keeps only the low byte, so 0xFF00 becomes FF 00.
  Bytes out;
  for (const std::uint16_t s : samples) {
    out.push_back(static_cast<std::uint8_t>(s >> 8));
    out.push_back(static_cast<std::uint8_t>(s));
  }
  return out;
}

// Rows are packed as PNG packs them but without filter bytes, and each row starts on a new byte: 9
// x 2 at 1 bit takes 2 bytes a row, 4 in all. The colour type is PNG's own code: 0 grey, 2 RGB, 3
// palette, 4 grey with alpha, 6 RGBA.
PngContent Png(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t depth, Bytes rows) {
  PngContent content;
  content.width = width;
  content.height = height;
  content.colourType = colourType;
  content.bitDepth = depth;
  content.rows = std::move(rows);
  return content;
}

// Samples are interleaved, one byte for each component, top row first, so 13 x 11 with 3
// components needs 429 bytes.
JpegContent Jpeg(int width, int height, int components, Bytes samples, bool progressive = false) {
  JpegContent content;
  content.width = width;
  content.height = height;
  content.components = components;
  content.samples = std::move(samples);
  content.progressive = progressive;
  return content;
}

// The alpha list may be shorter than the palette; entries past its end are opaque. A palette of 5
// with alpha 255, 0, 128 leaves entries 3 and 4 as they are.
PngContent WithPalette(PngContent content, std::vector<Colour> palette, Bytes alpha = {}) {
  content.palette = std::move(palette);
  content.paletteAlpha = std::move(alpha);
  return content;
}

// The key is given at the file's own bit depth, not scaled to 8 bits. Grey cases put their level
// in the first element and leave the other two 0.
PngContent WithKey(PngContent content, std::array<std::uint16_t, 3> key) {
  content.key = key;
  return content;
}

// The rows stay in plain top-to-bottom order; the encoder splits them into passes, so the expected
// picture is the same as without interlacing.
PngContent Interlaced(PngContent content) {
  content.interlaced = true;
  return content;
}

// The fourth member, the flags, is 0 in each expected entry built here.
tagPALETTEENTRY Entry(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 0}; }

const tagPALETTEENTRY kWhiteEntry = Entry(255, 255, 255);

// A pattern picture of w x h, channels bytes a pixel, for the interlaced cases; a fourth channel
// (alpha) is 255.
Bytes PatternRows(int width, int height, int channels) {
  // At x = 2, y = 1, channel 1 the value is 40 + 7 + 50 = 97. In the 10 x 9 picture no two pixels
  // share a value within a channel, so a pixel that an interlace pass puts in the wrong place
  // shows up.
  Bytes out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) out.push_back(c == 3 ? 255 : static_cast<std::uint8_t>((x * 20 + y * 7 + c * 50) % 256));
    }
  }
  return out;
}

// One file that must load; the name appears in the failure trace, as the table rows have no other
// label.
struct Case {
  const char* name;
  Bytes file;
  TBitmap expected;
};

// Loads each case from memory and from a file: both give the expected picture, and the file's
// format is named.
void ExpectLoads(const std::vector<Case>& cases, PictureFileFormat format,
                 TBitmap (*decode)(std::span<const std::uint8_t>, const PictureReadOptions&)) {
  // The file on disk is called picture.bin, so its name gives no hint and the format can come only
  // from its bytes.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap fromBytes;
    // This must stop the run on a refusal: going on would compare an unfilled picture and bury the
    // real message under pixel differences.
    ASSERT_EQ(ErrorText([&] { fromBytes = decode(c.file, {}); }), "no error");
    ExpectSamePicture(fromBytes, c.expected);
    WriteFileBytes(dir / "picture.bin", c.file);
    // Starts as a format that neither caller of this function expects, so a reader that forgets to
    // report the format fails the check below.
    PictureFileFormat found = PictureFileFormat::Bmp;
    // Starts non-zero so that the reader has to write it. For the PNG and GIF files loaded here it
    // must come back with size 0 and no missing pixels.
    PixelDataExtent extent{1, 1, 1};
    ExpectSamePicture(ReadPictureFile(dir / "picture.bin", {}, &extent, &found), c.expected);
    EXPECT_EQ(found, format);
    EXPECT_FALSE(extent.MissesPixels());
    EXPECT_EQ(extent.size, 0u);
  }
}

TEST(PngReader, LoadsEveryColourTypeAndBitDepth) {
  const std::vector<Colour> red_blue = {{255, 0, 0}, {0, 0, 255}};
  // Twenty entries are more than a 4 bpp palette can hold, which forces the 24 bpp result. Entry
  // 19 is 190, 1, 2, or 0xBE0102.
  std::vector<Colour> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back({static_cast<std::uint8_t>(i * 10), 1, 2});
  TPaletteEntries twentyEntries;
  const Bytes pattern10x9 = PatternRows(10, 9, 3);
  std::vector<std::uint32_t> pattern10x9Colours;
  for (std::size_t i = 0; i < pattern10x9.size(); i += 3) {
    // Expected 24 bpp colours are written 0xRRGGBB, red in the high byte.
    pattern10x9Colours.push_back(std::uint32_t{pattern10x9[i]} << 16 | std::uint32_t{pattern10x9[i + 1]} << 8 | pattern10x9[i + 2]);
  }
  // 9 x 9 at 2 bits: each row 3 bytes, indices (x + y) % 3.
  Bytes indices2bit;
  std::vector<std::uint32_t> indices9x9;
  for (int y = 0; y < 9; ++y) {
    // Nine pixels of 2 bits are 18 bits, so a row takes 3 bytes and the last 6 bits are filler.
    Bytes row(3, 0);
    for (int x = 0; x < 9; ++x) {
      const int index = (x + y) % 3;
      // The leftmost pixel sits in the highest bits. For x = 5 that is byte 1 with a shift of 6 -
      // 2 * 1 = 4.
      row[static_cast<std::size_t>(x / 4)] |= static_cast<std::uint8_t>(index << (6 - 2 * (x % 4)));
      indices9x9.push_back(static_cast<std::uint32_t>(index));
    }
    indices2bit.insert(indices2bit.end(), row.begin(), row.end());
  }
  const TPaletteEntries threeEntries = {Entry(9, 8, 7), Entry(6, 5, 4), Entry(3, 2, 1)};
  TPaletteEntries greysKeyed = Greys(16);
  // The keyed level keeps its index and only its palette entry changes to the background, which is
  // white by default.
  greysKeyed[3] = kWhiteEntry;

  // The bit depth of the result follows the number of colours: palettes of 1 and 2 give 1 bpp even
  // from 8-bit indices, 3 and 5 give 4 bpp, 20 gives 24 bpp. For 16-bit grey, 0x00FF * 255 / 65535
  // is 0.99 and rounds to 1, where its high byte would give 0. For 8-bit alpha over white, grey
  // 100 at alpha 128 is (100 * 128 + 255 * 127 + 127) / 255 = 177, or 0xB1.
  const std::vector<Case> cases = {
      {"grey, 1 bit: black and white at 1 bpp", EncodePng(Png(9, 2, 0, 1, {0xA0, 0x80, 0x00, 0x00})),
       PictureOf(pf1bit, 9, 2, {Entry(0, 0, 0), kWhiteEntry}, {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"grey, 1 bit, filler bits set: the padding stays 0", EncodePng(Png(9, 1, 0, 1, {0xA0, 0xFF})),
       PictureOf(pf1bit, 9, 1, {Entry(0, 0, 0), kWhiteEntry}, {1, 0, 1, 0, 0, 0, 0, 0, 1})},
      {"grey, 4 bits, odd width, filler set", EncodePng(Png(3, 1, 0, 4, {0x1F, 0x3F})), PictureOf(pf4bit, 3, 1, Greys(16), {1, 15, 3})},
      {"grey, 2 bits: its 4 levels at 4 bpp", EncodePng(Png(3, 1, 0, 2, {0x1C})), PictureOf(pf4bit, 3, 1, Greys(4), {0, 1, 3})},
      {"grey, 4 bits, level 3 transparent: that entry is the background",
       EncodePng(WithKey(Png(2, 1, 0, 4, {0x3F}), {3, 0, 0})), PictureOf(pf4bit, 2, 1, greysKeyed, {3, 15})},
      {"grey, 8 bits: 24 bpp", EncodePng(Png(2, 1, 0, 8, {0, 200})), PictureOf(pf24bit, 2, 1, {}, {0x000000, 0xC8C8C8})},
      {"grey, 8 bits, level 200 transparent", EncodePng(WithKey(Png(2, 1, 0, 8, {0, 200}), {200, 0, 0})),
       PictureOf(pf24bit, 2, 1, {}, {0x000000, 0xFFFFFF})},
      {"grey, 16 bits: rounded to nearest, not cut to the high byte", EncodePng(Png(2, 1, 0, 16, Be16({0x00FF, 0xFF00}))),
       PictureOf(pf24bit, 2, 1, {}, {0x010101, 0xFEFEFE})},
      {"palette of 2, 1 bit", EncodePng(WithPalette(Png(3, 1, 3, 1, {0xA0}), red_blue)),
       PictureOf(pf1bit, 3, 1, {Entry(255, 0, 0), Entry(0, 0, 255)}, {1, 0, 1})},
      {"palette of 2, 8 bits: still 1 bpp", EncodePng(WithPalette(Png(3, 1, 3, 8, {1, 0, 1}), red_blue)),
       PictureOf(pf1bit, 3, 1, {Entry(255, 0, 0), Entry(0, 0, 255)}, {1, 0, 1})},
      {"palette of 1", EncodePng(WithPalette(Png(2, 1, 3, 1, {0x00}), {{7, 8, 9}})), PictureOf(pf1bit, 2, 1, {Entry(7, 8, 9)}, {0, 0})},
      {"palette of 5, 4 bits, alpha 255, 0, 128: entries laid over white",
       EncodePng(WithPalette(Png(4, 1, 3, 4, {0x01, 0x24}), {{10, 20, 30}, {50, 60, 70}, {0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, {255, 0, 128})),
       PictureOf(pf4bit, 4, 1, {Entry(10, 20, 30), kWhiteEntry, Entry(127, 127, 127), Entry(1, 2, 3), Entry(4, 5, 6)}, {0, 1, 2, 4})},
      {"palette of 20: 24 bpp", EncodePng(WithPalette(Png(2, 1, 3, 8, {19, 0}), twenty)),
       PictureOf(pf24bit, 2, 1, {}, {0xBE0102, 0x000102})},
      {"RGB, 8 bits", EncodePng(Png(2, 2, 2, 8, {1, 2, 3, 4, 5, 6, 255, 0, 0, 0, 0, 255})),
       PictureOf(pf24bit, 2, 2, {}, {0x010203, 0x040506, 0xFF0000, 0x0000FF})},
      {"RGB, 8 bits, colour 1 2 3 transparent", EncodePng(WithKey(Png(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}), {1, 2, 3})),
       PictureOf(pf24bit, 2, 1, {}, {0xFFFFFF, 0x040506})},
      {"RGBA, 8 bits: alpha 128, 255, 0 over white",
       EncodePng(Png(3, 1, 6, 8, {0, 0, 0, 128, 200, 100, 50, 255, 9, 9, 9, 0})),
       PictureOf(pf24bit, 3, 1, {}, {0x7F7F7F, 0xC86432, 0xFFFFFF})},
      {"grey and alpha, 8 bits", EncodePng(Png(1, 1, 4, 8, {100, 128})), PictureOf(pf24bit, 1, 1, {}, {0xB1B1B1})},
      {"RGB, 16 bits", EncodePng(Png(1, 1, 2, 16, Be16({0x00FF, 0xFF00, 0xFFFF}))), PictureOf(pf24bit, 1, 1, {}, {0x01FEFF})},
      {"RGBA, 16 bits: alpha 32767 exactly", EncodePng(Png(2, 1, 6, 16, Be16({0, 65535, 0, 32767, 65535, 0, 0, 65535}))),
       PictureOf(pf24bit, 2, 1, {}, {0x80FF80, 0xFF0000})},
      {"grey and alpha, 16 bits", EncodePng(Png(1, 1, 4, 16, Be16({0xFF00, 0xFFFF}))), PictureOf(pf24bit, 1, 1, {}, {0xFEFEFE})},
      {"interlaced RGB, 8 bits", EncodePng(Interlaced(Png(10, 9, 2, 8, pattern10x9))),
       PictureOf(pf24bit, 10, 9, {}, pattern10x9Colours)},
      {"interlaced palette of 3, 2 bits",
       EncodePng(Interlaced(WithPalette(Png(9, 9, 3, 2, indices2bit), {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}))),
       PictureOf(pf4bit, 9, 9, threeEntries, indices9x9)},
      {"interlaced RGBA, 8 bits, opaque", EncodePng(Interlaced(Png(5, 5, 6, 8, PatternRows(5, 5, 4)))),
       PictureOf(pf24bit, 5, 5, {}, [](int x, int y) {
         // Repeats the formula of PatternRows for the three colour channels; alpha is 255
         // throughout, so the background must not show.
         const auto v = [&](int c) { return static_cast<std::uint32_t>((x * 20 + y * 7 + c * 50) % 256); };
         return v(0) << 16 | v(1) << 8 | v(2);
       })},
  };
  // The address of the PNG decoder itself is passed, so the in-memory half skips the choice by
  // signature while the file half goes through it.
  ExpectLoads(cases, PictureFileFormat::Png, &DecodePng);
}

TEST(PngReader, LaysTransparencyOverTheBackgroundAsked) {
  PictureReadOptions options;
  // The three channels differ, so a background applied in the wrong channel order gives a
  // different colour.
  options.background = Entry(10, 20, 250);
  // The clear pixel becomes the background itself, 0x0A14FA. The half-clear white one has red (128
  // * 255 + 127 * 10 + 127) / 255 = 133, or 0x85.
  const Bytes rgba = EncodePng(Png(2, 1, 6, 8, {0, 0, 0, 0, 255, 255, 255, 128}));
  // (128 * 255 + 127 * bg + 127) / 255 for each channel.
  ExpectSamePicture(DecodePng(rgba, options), PictureOf(pf24bit, 2, 1, {}, {0x0A14FA, 0x858AFD}));
  // The byte 0x40 holds the bits 0 and 1, so the pixels use entries 0 and 1. Only entry 0 has an
  // alpha, and the background replaces its colour in place, which keeps the picture at 2 entries
  // and 1 bpp.
  const Bytes paletted = EncodePng(WithPalette(Png(2, 1, 3, 1, {0x40}), {{1, 1, 1}, {2, 2, 2}}, {0}));
  ExpectSamePicture(DecodePng(paletted, options), PictureOf(pf1bit, 2, 1, {Entry(10, 20, 250), Entry(2, 2, 2)}, {0, 1}));
}

// 16-bit colour and alpha laid over a coloured background in one step, exactly: each channel
// round(a/65535 * c/65535 * 255 + (1 - a/65535) * bg), half up. The last two RGBA pixels come out
// one level off in every channel if colour and alpha are first cut to 8 bits; the background's
// channels all differ, so a channel taken from the wrong one shows.
TEST(PngReader, LaysSixteenBitAlphaOverAColouredBackground) {
  PictureReadOptions options;
  // All sixteen-bit cases below are laid over this colour; white would hide a swapped channel.
  options.background = Entry(10, 20, 250);
  const Bytes rgba = Be16({0xFFFF, 0x0000, 0x8000, 0x0000,    // transparent: the background
                           0x1234, 0xABCD, 0x0080, 0xFFFF,    // opaque: the colour to 8 bits
                           0xFFFF, 0x0000, 0x4000, 0x8000,    // half: 132.502 -> 133, 156.874 -> 157
                           0xD0F9, 0x8F18, 0x5D39, 0xC764,    // 164.3, 115.4, 127.6
                           0xD0F2, 0xAC84, 0x2061, 0xDD62});  // 181.3, 151.3, 61.7
  // Red of the fourth pixel is 0xD0F9 at alpha 0xC764: 162.13 from the colour plus 2.21 from the
  // background gives 164, or 0xA4. Cut to 208 and 199 first, it would be (208 * 199 + 56 * 10) /
  // 255 = 164.52 and round to 165.
  const TBitmap expected = PictureOf(pf24bit, 5, 1, {}, {0x0A14FA, 0x12AB00, 0x850A9D, 0xA47380, 0xB5973E});
  ExpectSamePicture(DecodePng(EncodePng(Png(5, 1, 6, 16, rgba)), options), expected);
  // A single row is spread over interlace passes 1, 2, 4 and 6, so its pixels arrive in several
  // goes and each must still be blended exactly once.
  ExpectSamePicture(DecodePng(EncodePng(Interlaced(Png(5, 1, 6, 16, rgba))), options), expected);
  // Grey and alpha: the grey level in each channel.
  const Bytes greyAlpha = Be16({0xD0F9, 0xC764, 0x4000, 0x0000, 0x0101, 0xFFFF});
  // The first pixel has the same level and alpha as red of the fourth RGBA pixel, so its first
  // channel is again 0xA4. The other two differ only through the background's 20 and 250.
  ExpectSamePicture(DecodePng(EncodePng(Png(3, 1, 4, 16, greyAlpha)), options),
                    PictureOf(pf24bit, 3, 1, {}, {0xA4A7D9, 0x0A14FA, 0x010101}));
}

// CRC-32 of the PNG chunk type and data, to make damaged chunks that are otherwise well formed.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n) {
  // PNG's checksum starts from all ones and is inverted at the end; without either step the reader
  // would reject the patched header for its checksum and never reach its size.
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    // The bracket is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// The file with IHDR's width and height replaced, its CRC made right again.
Bytes WithClaimedSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  // The file must start with the 8-byte signature and IHDR, as PNG requires: 4 bytes of length and
  // 4 of type put the width at offset 16 and the height at 20, both big-endian.
  for (int i = 0; i < 4; ++i) {
    png[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // The checksum covers the 4 type bytes and 13 data bytes, 17 from offset 12, but not the length.
  // It is stored right after them, at 29.
  const std::uint32_t crc = Crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// Keep must not exceed the file's size, or the file would grow with zero bytes instead of being
// cut.
Bytes Cut(Bytes file, std::size_t keep) {
  file.resize(keep);
  return file;
}

// The XOR with a non-zero value always changes the byte, and an offset past the end throws instead
// of writing outside the buffer.
Bytes Flip(Bytes file, std::size_t at) {
  file.at(at) ^= 0x55;
  return file;
}

// The error is the whole expected message, compared exactly, so a change of wording in a reader
// has to be made here too.
struct Refusal {
  const char* name;
  Bytes file;
  std::string error;
};

// Each file must fail with the same message from memory through DecodePicture and from disk
// through ReadPictureFile.
void ExpectRefused(const std::vector<Refusal>& cases, const PictureReadOptions& options = {}) {
  TempDir dir;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText([&] { DecodePicture(c.file, options); }), c.error);
    WriteFileBytes(dir / "picture.bin", c.file);
    // The call on the file below passes no options and so runs with the default limit; with
    // another limit in the options the two messages could rightly differ.
    if (options.maxPixelBytes == kMaxPixelBytes) {
      // A picture that already holds something must be unchanged after a failed read: the
      // exception leaves before the assignment takes place.
      TBitmap picture = NewPicture(pf1bit, 3, 3);
      const TBitmap before = picture;
      EXPECT_EQ(ErrorText([&] { picture = ReadPictureFile(dir / "picture.bin"); }), c.error);
      ExpectSamePicture(picture, before);
    }
  }
}

TEST(PngReader, RefusesDamagedFilesNamingWhatIsWrong) {
  const Bytes good = EncodePng(Png(40, 40, 2, 8, PatternRows(40, 40, 3)));
  Bytes badSignature = good;
  // Byte 7 is the last of the signature. The first four still match, so the file is taken for a
  // PNG and the PNG reader has to notice the rest.
  badSignature[7] = 0x0B;
  // IEND is 12 bytes, so dropping 8 leaves just its length field, after complete image data.
  // Offset 30 is the second of IHDR's four checksum bytes. The size 2^31 - 1 is the largest PNG
  // allows, and even at 1 bit a pixel it means 2^28 bytes a row.
  ExpectRefused({
      {"cut inside the image data", Cut(good, good.size() / 2), "PNG file is damaged: the file ends too early"},
      {"cut inside IEND, every pixel there", Cut(good, good.size() - 8), "PNG file is damaged: the file ends too early"},
      {"only the magic", Cut(good, 4), "PNG file is damaged: the file ends too early"},
      {"bad signature after the magic", badSignature, "PNG file is damaged: invalid signature"},
      {"IHDR's CRC wrong", Flip(good, 30), "PNG file is damaged: invalid chunk checksum"},
      {"image data corrupt", Flip(good, good.size() / 2), "PNG file is damaged: IDAT stream error"},
      {"a width of 0", WithClaimedSize(good, 0, 40), "PNG file is damaged: invalid image width"},
      {"an index past the palette", EncodePng(WithPalette(Png(3, 1, 3, 8, {0, 1, 5}), {{1, 2, 3}, {4, 5, 6}})),
       "PNG file is damaged: a pixel's colour index 5 is past the palette's 2 entries"},
      {"100000 x 100000", WithClaimedSize(good, 100000, 100000), kTooLarge},
      {"1 bit grey, 2^31-1 x 2^31-1", WithClaimedSize(EncodePng(Png(1, 1, 0, 1, {0})), 0x7FFFFFFF, 0x7FFFFFFF), kTooLarge},
  });
}

TEST(PictureReaders, RefuseHugeClaimsBeforeReadingOrAllocating) {
  // Each file claims a picture past the limit and then goes on with 64 MiB of data (sparse): the
  // reader stops at the header, reads next to nothing and allocates nothing large.
  constexpr std::uint64_t kPadded = std::uint64_t{64} << 20;
  // The screen has the largest size a GIF's 16-bit fields can hold while its image is only 2 x 1,
  // so the claim comes from the screen alone.
  GifContent gif{65535, 65535, std::vector<Colour>(256, Colour{1, 2, 3}), {}};
  gif.images.push_back({0, 0, 2, 1, false, {}, -1, {0, 1}});
  Bytes hugeGif = EncodeGif(gif);
  Bytes jpeg = EncodeJpeg(Jpeg(8, 8, 3, Bytes(8 * 8 * 3, 100)));
  // Looks for the frame header of a baseline JPEG; the bound keeps the writes up to offset 8
  // inside the buffer. After the marker come 2 bytes of length and 1 of precision, which puts the
  // height at 5. The bytes EA 60 are 60000.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: height and width at +5 and +7
      jpeg[i + 5] = jpeg[i + 7] = 0xEA;  // 60000: past the limit, below libjpeg's own 65500
      jpeg[i + 6] = jpeg[i + 8] = 0x60;
      break;
    }
  }
  const std::vector<Refusal> cases = {
      {"PNG 100000 x 100000", WithClaimedSize(EncodePng(Png(1, 1, 2, 8, {1, 2, 3})), 100000, 100000), kTooLarge},
      {"JPEG 60000 x 60000", jpeg, kTooLarge},
      {"GIF 65535 x 65535 of 256 colours", hugeGif, kTooLarge},
  };
  TempDir dir;
  const auto path = dir / "huge.bin";
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.file);
    // Lengthening the file this way adds a hole that reads as zeros, so 64 MiB need not be
    // written. If it failed, the limits below would prove nothing.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kPadded)), 0);
    std::string error;
    // Taken after the file is written and just before the read; the difference below then covers
    // the reader's own work.
    const std::uint64_t readBefore = BytesReadSoFar();
    const std::uint64_t grown = PeakMemoryGrowth([&] { error = ErrorText([&] { ReadPictureFile(path); }); });
    EXPECT_EQ(error, c.error);
    // Loading the whole 64 MiB file would break both this limit of 1 MiB and the memory limit of
    // 32 MiB below.
    EXPECT_LT(BytesReadSoFar() - readBefore, std::uint64_t{1} << 20);
    EXPECT_LT(grown, std::uint64_t{32} << 20);
  }
}

// A JPEG of solid 8 x 8 blocks comes back within a step or two of its colours (JPEG is lossy).
void ExpectNear(const TBitmap& picture, int width, int height, const std::function<Rgb(int, int)>& expected) {
  // The format and size are asserted first because the loop reads pixels by the expected size and
  // would run past a smaller picture.
  ASSERT_EQ(picture.PixelFormat(), pf24bit);
  ASSERT_EQ(picture.Width(), width);
  ASSERT_EQ(picture.Height(), height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb got = ColourAt(picture, x, y);
      const Rgb want = expected(x, y);
      // A difference of 3 levels a channel allows for colour conversion and quantisation; the
      // block colours are much further apart than that.
      EXPECT_NEAR(got.r, want.r, 3) << x << "," << y;
      EXPECT_NEAR(got.g, want.g, 3) << x << "," << y;
      EXPECT_NEAR(got.b, want.b, 3) << x << "," << y;
    }
  }
}

// The colour changes every 8 pixels, in step with JPEG's own blocks, so each coded block is solid
// and loses little. At x = 12, y = 8 the index is 1 + 2 = 3, which is 200, 150, 100.
Rgb BlockColour(int x, int y) {
  static const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 150, 100}};
  return colours[(x / 8 + 2 * (y / 8)) % 4];
}

// Gives the samples for BlockColour in the layout the encoder wants for 1, 3 or 4 components.
Bytes BlockSamples(int width, int height, int components) {
  Bytes out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = BlockColour(x, y);
      if (components == 1) {
        // A grey file takes the green channel as its level, and the grey expectation in the
        // loading test relies on that.
        out.push_back(c.g);
      } else if (components == 3) {
        out.insert(out.end(), {c.r, c.g, c.b});
      } else {  // Adobe's inverted CMYK: C = R, M = G, Y = B, K = 255 gives R, G, B
        out.insert(out.end(), {c.r, c.g, c.b, 255});
      }
    }
  }
  return out;
}

TEST(JpegReader, LoadsGreyColourCmykAndProgressiveFiles) {
  struct JCase {
    const char* name;
    JpegContent content;
    bool grey;
  };
  // At 13 x 11 the last blocks to the right and at the bottom are only partly inside the picture,
  // so the decoder must drop the rest and keep the true size.
  const JCase cases[] = {
      {"YCbCr, 16 x 16", Jpeg(16, 16, 3, BlockSamples(16, 16, 3)), false},
      {"YCbCr, 13 x 11: partial blocks", Jpeg(13, 11, 3, BlockSamples(13, 11, 3)), false},
      {"grey", Jpeg(16, 8, 1, BlockSamples(16, 8, 1)), true},
      {"Adobe CMYK", Jpeg(16, 16, 4, BlockSamples(16, 16, 4)), false},
      {"progressive", Jpeg(24, 16, 3, BlockSamples(24, 16, 3), true), false},
  };
  TempDir dir;
  for (const JCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodeJpeg(c.content);
    const auto expected = [&c](int x, int y) {
      const Rgb colour = BlockColour(x, y);
      // A grey file comes back as 24 bpp with its level in all three channels.
      return c.grey ? Rgb{colour.g, colour.g, colour.g} : colour;
    };
    ExpectNear(DecodeJpeg(file), c.content.width, c.content.height, expected);
    WriteFileBytes(dir / "photo.jpg", file);
    PictureFileFormat format = PictureFileFormat::Bmp;
    const TBitmap fromFile = ReadPictureFile(dir / "photo.jpg", {}, nullptr, &format);
    EXPECT_EQ(format, PictureFileFormat::Jpeg);
    // Compared exactly, without the tolerance: memory and file are the same bytes, so the loss
    // against the original colours plays no part here.
    ExpectSamePicture(fromFile, DecodeJpeg(file));
  }
}

// Colour stored at half the resolution, as cameras store it, makes libjpeg hand out several rows at
// a time: each must land in its own row. Grey bands of 8 rows keep the colour exact.
TEST(JpegReader, PlacesEveryRowOfTheRowsDecodedTogether) {
  // Six bands of 8 rows fill the 48 rows. Neighbouring levels differ by at least 120, so a row
  // that lands in the next band is far outside the tolerance.
  const std::uint8_t levels[] = {0, 255, 80, 200, 30, 150};
  const auto grey = [&](int, int y) {
    const std::uint8_t g = levels[y / 8];
    return Rgb{g, g, g};
  };
  Bytes samples;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 16; ++x) samples.insert(samples.end(), {grey(x, y).r, grey(x, y).g, grey(x, y).b});
  }
  // Both kinds of file are tried, as libjpeg decodes a baseline file as it goes but gathers a
  // progressive one whole first.
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    JpegContent content = Jpeg(16, 48, 3, samples, progressive);
    content.chromaSubsampled = true;
    ExpectNear(DecodeJpeg(EncodeJpeg(content)), 16, 48, grey);
  }
}

// A progressive scan script of `scans` scans or more: the DC scan, then each AC coefficient of
// each component in six successive-approximation steps.
std::vector<jpeg_scan_info> ManyScans(int scans) {
  std::vector<jpeg_scan_info> script;
  // A DC scan may carry all three components together, but progressive AC scans must hold one
  // component each, hence the loop below.
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int c = 0; c < 3 && static_cast<int>(script.size()) < scans; ++c) {
    for (int k = 1; k < 64 && static_cast<int>(script.size()) < scans; ++k) {
      // The first scan of a coefficient leaves out its low 5 bits and the next five add one bit
      // each, six scans in all. The count is checked only between coefficients, so the script can
      // overshoot: asking for 1001 gives 1 + 167 * 6 = 1003, and 990 gives 991. It tops out at 1 +
      // 3 * 63 * 6 = 1135, however many are asked for.
      script.push_back({1, {c, 0, 0, 0}, k, k, 0, 5});
      for (int al = 4; al >= 0; --al) script.push_back({1, {c, 0, 0, 0}, k, k, al + 1, al});
    }
  }
  return script;
}

TEST(JpegReader, RefusesDamagedAndHostileFiles) {
  JpegContent photo = Jpeg(32, 32, 3, BlockSamples(32, 32, 3));
  photo.quality = 90;
  const Bytes good = EncodeJpeg(photo);
  JpegContent many = Jpeg(8, 8, 3, BlockSamples(8, 8, 3));
  many.scans = ManyScans(1001);
  JpegContent fewer = many;
  fewer.scans = ManyScans(990);
  // With 991 scans the same script must load. This shows that the refusal of the longer one comes
  // from the limit and not from a malformed script.
  ASSERT_EQ(ErrorText([&] { DecodeJpeg(EncodeJpeg(fewer)); }), "no error");
  Bytes badPrecision = good;
  for (std::size_t i = 0; i + 4 < badPrecision.size(); ++i) {
    if (badPrecision[i] == 0xFF && badPrecision[i + 1] == 0xC0) {
      // The precision byte follows the 2 marker bytes and 2 length bytes of the frame header.
      badPrecision[i + 4] = 7;  // bits per sample
      break;
    }
  }
  Bytes corrupt = good;
  // The remainder by 255 is at most 254, so no 0xFF is written and the damage cannot introduce a
  // marker of its own; it stays bad coded data.
  for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 40; ++i) corrupt[i] = static_cast<std::uint8_t>(i * 37 % 255);
  // The last 2 bytes of a JPEG are its end marker, so the second case loses no picture data and
  // must still be refused.
  ExpectRefused({
      {"cut in the middle", Cut(good, good.size() / 2), "JPEG file is damaged: the file ends too early"},
      {"cut before its end marker", Cut(good, good.size() - 2), "JPEG file is damaged: the file ends too early"},
      {"only the magic", Cut(good, 3), "JPEG file is damaged: the file ends too early"},
      {"7 bits a sample", badPrecision, "JPEG file is damaged: Unsupported JPEG data precision 7"},
      {"more than 1000 scans", EncodeJpeg(many), "JPEG file is damaged: it has more than 1000 scans"},
  });
  // Only the start of the message is fixed; what follows is libjpeg's own detail about the damage.
  EXPECT_TRUE(ErrorText([&] { DecodeJpeg(corrupt); }).starts_with("JPEG file is damaged: Corrupt JPEG data"));
}

TEST(JpegReader, BoundsTheCoefficientsAProgressiveFileHolds) {
  // 64 x 64 at 24 bpp takes 12 KiB of rows; progressive, libjpeg holds 24 KiB of coefficients.
  PictureReadOptions options;
  // The limit lies between the two needs: 64 * 64 * 3 = 12288 bytes of rows fit, but the same
  // number of coefficients at 2 bytes each, 24576, does not.
  options.maxPixelBytes = 16 * 1024;
  JpegContent content = Jpeg(64, 64, 3, BlockSamples(64, 64, 3));
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(EncodeJpeg(content), options); }), "no error");
  // Only the coding changes; the samples and size are the same, so the refusal can come only from
  // the coefficients held.
  content.progressive = true;
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(EncodeJpeg(content), options); }), kTooLarge);
}

// The pixels are colour indices, width * height of them, row by row even for an image marked
// interlaced later. A transparent index of -1 means the image has none.
GifImage Image(int left, int top, int width, int height, std::vector<std::uint8_t> pixels, int transparent = -1) {
  GifImage image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  image.transparent = transparent;
  return image;
}

// Each entry can be told from its index: i, 2i and 9. The second value wraps past 127, so entry
// 200 is 200, 144, 9, or 0xC89009.
std::vector<Colour> GifColours(int n) {
  std::vector<Colour> out;
  for (int i = 0; i < n; ++i) out.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 2), 9});
  return out;
}

// The same colours as GifColours in the form the picture model uses, so the file and the
// expectation cannot drift apart.
TPaletteEntries GifEntries(int n) {
  TPaletteEntries out;
  for (const Colour& c : GifColours(n)) out.push_back(Entry(c[0], c[1], c[2]));
  return out;
}

// An index equal to the size adds the entry at the end, as when the background becomes one more
// colour; a larger one throws.
TPaletteEntries With(TPaletteEntries entries, std::size_t at, tagPALETTEENTRY entry) {
  if (at == entries.size()) entries.push_back(entry);
  entries.at(at) = entry;
  return entries;
}

TEST(GifReader, LoadsTheFirstImageOnItsCanvas) {
  std::vector<std::uint8_t> pattern9x9;
  for (int y = 0; y < 9; ++y) {
    // All 16 indices occur and the start shifts by 3 from row to row, so interlaced rows put back
    // in the wrong order are noticed.
    for (int x = 0; x < 9; ++x) pattern9x9.push_back(static_cast<std::uint8_t>((x + 3 * y) % 16));
  }
  GifImage interlaced = Image(0, 0, 9, 9, pattern9x9);
  interlaced.interlaced = true;
  // The local table has 2 colours against 4 in the global one, so the result must take both its
  // colours and its 1 bpp from the local table.
  GifImage local = Image(0, 0, 2, 1, {1, 0});
  local.localColours = {{200, 0, 0}, {0, 200, 0}};
  const auto gif = [](int width, int height, int colours, std::vector<GifImage> images) {
    return EncodeGif({width, height, GifColours(colours), std::move(images)});
  };
  // Pixels outside the image need a background colour. A transparent index already stands for it
  // and is reused; otherwise one entry is added. That can raise the depth: 2 colours become 3 and
  // need 4 bpp, while 16 become 17 and need 24 bpp. The image partly off the screen is 3 x 2 at 1,
  // 1 on a 2 x 2 screen, so only its first pixel, index 1, is seen.
  const std::vector<Case> cases = {
      {"2 colours: 1 bpp", gif(3, 1, 2, {Image(0, 0, 3, 1, {1, 0, 1})}), PictureOf(pf1bit, 3, 1, GifEntries(2), {1, 0, 1})},
      {"16 colours: 4 bpp", gif(2, 1, 16, {Image(0, 0, 2, 1, {15, 3})}), PictureOf(pf4bit, 2, 1, GifEntries(16), {15, 3})},
      {"256 colours: 24 bpp", gif(2, 1, 256, {Image(0, 0, 2, 1, {200, 3})}), PictureOf(pf24bit, 2, 1, {}, {0xC89009, 0x030609})},
      {"transparent index: that entry is the background", gif(2, 1, 4, {Image(0, 0, 2, 1, {2, 1}, 2)}),
       PictureOf(pf4bit, 2, 1, With(GifEntries(4), 2, kWhiteEntry), {2, 1})},
      {"image smaller than the screen: the background as one more entry", gif(3, 2, 4, {Image(1, 1, 1, 1, {3})}),
       PictureOf(pf4bit, 3, 2, With(GifEntries(4), 4, kWhiteEntry), {4, 4, 4, 4, 3, 4})},
      {"image smaller than the screen, 2 colours: 3 entries at 4 bpp", gif(2, 1, 2, {Image(0, 0, 1, 1, {1})}),
       PictureOf(pf4bit, 2, 1, With(GifEntries(2), 2, kWhiteEntry), {1, 2})},
      {"image smaller than the screen, with a transparent index: that entry outside", gif(3, 1, 4, {Image(0, 0, 2, 1, {0, 1}, 3)}),
       PictureOf(pf4bit, 3, 1, With(GifEntries(4), 3, kWhiteEntry), {0, 1, 3})},
      {"image smaller than the screen, 16 colours: 24 bpp", gif(2, 1, 16, {Image(1, 0, 1, 1, {5})}),
       PictureOf(pf24bit, 2, 1, {}, {0xFFFFFF, 0x050A09})},
      {"image partly off the screen", gif(2, 2, 4, {Image(1, 1, 3, 2, {1, 2, 3, 3, 3, 3})}),
       PictureOf(pf4bit, 2, 2, With(GifEntries(4), 4, kWhiteEntry), {4, 4, 4, 1})},
      // An image at the origin as wide as the screen (or wider) but shorter: the rows below it are
      // off the image like any other pixel, not index 0.
      {"full width, shorter than the screen: the background below", gif(2, 3, 4, {Image(0, 0, 2, 1, {1, 3})}),
       PictureOf(pf4bit, 2, 3, With(GifEntries(4), 4, kWhiteEntry), {1, 3, 4, 4, 4, 4})},
      {"full width, shorter, with a transparent index: that entry below", gif(2, 3, 4, {Image(0, 0, 2, 1, {1, 3}, 2)}),
       PictureOf(pf4bit, 2, 3, With(GifEntries(4), 2, kWhiteEntry), {1, 3, 2, 2, 2, 2})},
      {"full width, shorter, transparent index 0", gif(2, 2, 4, {Image(0, 0, 2, 1, {1, 3}, 0)}),
       PictureOf(pf4bit, 2, 2, With(GifEntries(4), 0, kWhiteEntry), {1, 3, 0, 0})},
      {"wider than the screen and shorter", gif(2, 3, 4, {Image(0, 0, 3, 2, {1, 2, 3, 3, 2, 1})}),
       PictureOf(pf4bit, 2, 3, With(GifEntries(4), 4, kWhiteEntry), {1, 2, 3, 2, 4, 4})},
      {"full width, shorter, 256 colours: 24 bpp", gif(2, 2, 256, {Image(0, 0, 2, 1, {200, 3})}),
       PictureOf(pf24bit, 2, 2, {}, {0xC89009, 0x030609, 0xFFFFFF, 0xFFFFFF})},
      {"full width, shorter, interlaced, 16 colours and the background: 24 bpp", gif(9, 11, 16, {interlaced}),
       PictureOf(pf24bit, 9, 11, {}, [&](int x, int y) -> std::uint32_t {
         // The image is 9 rows high on a screen of 11, so rows 9 and 10 are background; the test
         // must come before the lookup, which has no values for them.
         if (y >= 9) return 0xFFFFFF;
         const std::uint32_t i = pattern9x9[static_cast<std::size_t>(9 * y + x)];
         return i << 16 | (2 * i) << 8 | 9;
       })},
      {"interlaced", gif(9, 9, 16, {interlaced}), PictureOf(pf4bit, 9, 9, GifEntries(16), std::vector<std::uint32_t>(pattern9x9.begin(), pattern9x9.end()))},
      {"a local colour table", gif(2, 1, 4, {local}), PictureOf(pf1bit, 2, 1, {Entry(200, 0, 0), Entry(0, 200, 0)}, {1, 0})},
      {"later images are not read", gif(2, 1, 2, {Image(0, 0, 2, 1, {1, 0}), Image(0, 0, 2, 1, {0, 0})}),
       PictureOf(pf1bit, 2, 1, GifEntries(2), {1, 0})},
  };
  ExpectLoads(cases, PictureFileFormat::Gif, &DecodeGif);
}

TEST(GifReader, RefusesDamagedFiles) {
  // The indices run over 0 to 250 and neighbours always differ, which leaves the compression few
  // repeats and keeps the image data long enough to cut into.
  std::vector<std::uint8_t> noise;
  for (int i = 0; i < 64 * 64; ++i) noise.push_back(static_cast<std::uint8_t>(i * 7919 % 251));
  const Bytes good = EncodeGif({64, 64, GifColours(256), {Image(0, 0, 64, 64, noise)}});
  // A table of 4 colours made one of 2 after the image was written with index 3.
  Bytes pastTable = EncodeGif({2, 1, GifColours(4), {Image(0, 0, 2, 1, {0, 3})}});
  // Byte 10 holds the flags of the screen header, and its low 3 bits, n, mean a table of 2^(n+1)
  // colours. Clearing them gives 2 and leaves the flag that a global table exists.
  pastTable[10] = static_cast<std::uint8_t>(pastTable[10] & ~7);
  // The table starts at offset 13 with 3 bytes a colour, so this removes colours 2 and 3. Without
  // it, their bytes would be read as the next block of the file.
  pastTable.erase(pastTable.begin() + 13 + 6, pastTable.begin() + 13 + 12);
  // A second image cut short does not matter: only the first is read.
  Bytes twoImages = EncodeGif({64, 64, GifColours(256), {Image(0, 0, 64, 64, noise), Image(0, 0, 64, 64, noise)}});
  ExpectRefused({
      {"cut inside the image", Cut(good, good.size() / 2), "GIF file is damaged: the file ends too early"},
      {"only the magic", Cut(good, 4), "GIF file is damaged: the file ends too early"},
      {"no image", EncodeGif({4, 4, GifColours(2), {}}), "GIF file is damaged: it ends before its first image"},
      {"an index past the colour table", pastTable, "GIF file is damaged: a pixel's colour index 3 is past the colour table's 2 entries"},
  });
  // The last 200 bytes belong to the second image, so the first is still complete and must load.
  EXPECT_EQ(ErrorText([&] { DecodeGif(Cut(twoImages, twoImages.size() - 200)); }), "no error");
}

TEST(PictureFile, PicksTheReaderBySignatureNotByName) {
  TempDir dir;
  const Bytes png = EncodePng(Png(1, 1, 0, 1, {0}));
  const Bytes bmp = BmpBuilder().width(1).height(1).pixels({1, 2, 3, 0}).bytes();
  struct SCase {
    const char* name;
    Bytes file;
    PictureFileFormat format;
    std::string error;
  };
  // Whatever matches no signature goes to the BMP reader and gets that reader's outcome: an empty
  // file loads without an error, and three letters are too short to count as a GIF.
  const SCase cases[] = {
      {"a PNG named .bmp", png, PictureFileFormat::Png, "no error"},
      {"a BMP named .png", bmp, PictureFileFormat::Bmp, "no error"},
      {"an empty file", {}, PictureFileFormat::Bmp, "no error"},
      {"a text file", {'G', 'I', 'F'}, PictureFileFormat::Bmp, "Stream read error"},
      {"a text file of 20 bytes", Bytes(20, 'x'), PictureFileFormat::Bmp, "Bitmap image is not valid"},
      {"JPEG magic only", {0xFF, 0xD8, 0xFF}, PictureFileFormat::Jpeg, "JPEG file is damaged: the file ends too early"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The name contradicts the content in each case: the PNG is saved as .bmp and the rest as
    // .png.
    const auto path = dir / (c.format == PictureFileFormat::Png ? "picture.bmp" : "picture.png");
    WriteFileBytes(path, c.file);
    // Starts as GIF, which no case expects. The check below also runs for the files that fail, so
    // the format has to be reported before the reader throws.
    PictureFileFormat found = PictureFileFormat::Gif;
    EXPECT_EQ(ErrorText([&] { ReadPictureFile(path, {}, nullptr, &found); }), c.error);
    EXPECT_EQ(found, c.format);
    EXPECT_EQ(ErrorText([&] { DecodePicture(c.file); }), c.error);
  }
  EXPECT_STREQ(PictureFileFormatName(PictureFileFormat::Bmp), "BMP");
  EXPECT_STREQ(PictureFileFormatName(PictureFileFormat::Png), "PNG");
  EXPECT_STREQ(PictureFileFormatName(PictureFileFormat::Jpeg), "JPEG");
  EXPECT_STREQ(PictureFileFormatName(PictureFileFormat::Gif), "GIF");
}

TEST(PictureFile, ReadsBmpFilesExactlyAsTheBmpReader) {
  // Every BMP outcome, the pixel data measure included, is the BMP reader's.
  TempDir dir;
  // The first two have less pixel data than their size calls for. In the second, 9 pixels at 1 bit
  // fill 4 bytes a row with padding, 12 for three rows, so 5 bytes end in the second row. The
  // third has a plane count other than the 1 that BMP prescribes.
  const Bytes files[] = {
      BmpBuilder().width(5).height(3).pixels(Bytes(40, 7)).bytes(),
      BmpBuilder().bitsPerPixel(1).width(9).height(3).colours({{0, 0, 0, 0}, {255, 255, 255, 0}}).pixels(Bytes(5, 0xAA)).bytes(),
      BmpBuilder().planes(2).bytes(),
  };
  for (const Bytes& file : files) {
    WriteFileBytes(dir / "p.bmp", file);
    // Both start from the same odd values, so if a read fails before measuring, the two stay
    // equal, and if only one path writes them the difference shows.
    PixelDataExtent viaPicture{9, 9, 9};
    PixelDataExtent viaBmp{9, 9, 9};
    TBitmap a;
    TBitmap b;
    // The two messages are compared with each other and not with a fixed text, so this test keeps
    // holding when the BMP reader's wording changes.
    EXPECT_EQ(ErrorText([&] { a = ReadPictureFile(dir / "p.bmp", {}, &viaPicture); }),
              ErrorText([&] { b = ReadBmpFile(dir / "p.bmp", &viaBmp); }));
    ExpectSamePicture(a, b);
    EXPECT_EQ(viaPicture.present, viaBmp.present);
    EXPECT_EQ(viaPicture.size, viaBmp.size);
    EXPECT_EQ(viaPicture.lastPixelEnd, viaBmp.lastPixelEnd);
  }
}

}  // namespace
}  // namespace tarnwick
