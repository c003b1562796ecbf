// Reading PNG files whose rows come in Adam7's seven passes, and files with more text chunks than
// libspng keeps: an interlaced picture loads as its plain encoding does, at every colour type, bit
// depth and odd size, one pixel high or wide too; it takes about its pixel bytes of memory, and a
// file cut short touches no more of the picture than its data reaches.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

// A colour type and bit depth, with what the file adds: the palette's size (its last entries
// partly transparent when `transparency`), or a tRNS key for grey and RGB.
struct Kind {
  const char* name;
  std::uint8_t colourType;
  std::uint8_t depth;
  int paletteSize = 0;
  bool transparency = false;
};

const Kind kKinds[] = {
    {"grey, 1 bit", 0, 1},
    {"grey, 1 bit, level 1 transparent", 0, 1, 0, true},
    {"grey, 2 bits", 0, 2},
    {"grey, 2 bits, keyed", 0, 2, 0, true},
    {"grey, 4 bits", 0, 4},
    {"grey, 4 bits, keyed", 0, 4, 0, true},
    {"grey, 8 bits", 0, 8},
    {"grey, 8 bits, keyed", 0, 8, 0, true},
    {"grey, 16 bits", 0, 16},
    {"grey, 16 bits, keyed", 0, 16, 0, true},
    {"RGB, 8 bits", 2, 8},
    {"RGB, 8 bits, keyed", 2, 8, 0, true},
    {"RGB, 16 bits", 2, 16},
    {"RGB, 16 bits, keyed", 2, 16, 0, true},
    {"palette of 2, 1 bit", 3, 1, 2},
    {"palette of 2, 8 bits: 1 bpp", 3, 8, 2},
    {"palette of 3, 2 bits", 3, 2, 3},
    {"palette of 4, 2 bits, transparent entries", 3, 2, 4, true},
    {"palette of 5, 4 bits", 3, 4, 5},
    {"palette of 16, 4 bits: its indices as they are", 3, 4, 16},
    {"palette of 20, 8 bits: 24 bpp", 3, 8, 20},
    {"palette of 256, 8 bits, transparent entries", 3, 8, 256, true},
    {"grey and alpha, 8 bits", 4, 8},
    {"grey and alpha, 16 bits", 4, 16},
    {"RGBA, 8 bits", 6, 8},
    {"RGBA, 16 bits", 6, 16},
};

int Channels(std::uint8_t colourType) { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

// A picture of `kind` with pseudo-random pixels, the same for the same seed. Keyed pictures draw
// their pixels from a few values, the key among them, so that some pixels are transparent.
PngContent Pattern(const Kind& kind, std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::mt19937 random(seed);
  PngContent content;
  content.width = width;
  content.height = height;
  content.colourType = kind.colourType;
  content.bitDepth = kind.depth;
  const int channels = Channels(kind.colourType);
  const unsigned maxSample = (1u << kind.depth) - 1;
  std::vector<std::array<unsigned, 4>> pool(4);
  for (auto& pixel : pool) {
    for (unsigned& sample : pixel) sample = static_cast<unsigned>(random()) & maxSample;
  }
  if (kind.paletteSize > 0) {
    for (int i = 0; i < kind.paletteSize; ++i) {
      content.palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                 static_cast<std::uint8_t>(random())});
    }
    if (kind.transparency) {
      for (int i = 0; i < kind.paletteSize - 1; ++i) content.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 97));
    }
  } else if (kind.transparency) {
    content.key = {static_cast<std::uint16_t>(pool[0][0]), static_cast<std::uint16_t>(pool[0][1]),
                   static_cast<std::uint16_t>(pool[0][2])};
  }
  // Rows of samples packed at the file's depth, the leftmost sample in the high bits, 16-bit ones
  // big-endian.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::vector<std::uint8_t> row((std::size_t{width} * static_cast<std::size_t>(channels) * kind.depth + 7) / 8);
    std::size_t bit = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto& pixel = pool[random() % pool.size()];
      for (int c = 0; c < channels; ++c, bit += kind.depth) {
        unsigned sample = kind.transparency && kind.paletteSize == 0 ? pixel[static_cast<std::size_t>(c)]
                                                                      : static_cast<unsigned>(random()) & maxSample;
        if (kind.paletteSize > 0) sample %= static_cast<unsigned>(kind.paletteSize);
        if (kind.depth == 16) {
          row[bit / 8] = static_cast<std::uint8_t>(sample >> 8);
          row[bit / 8 + 1] = static_cast<std::uint8_t>(sample);
        } else {
          row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | sample << (8 - kind.depth - bit % 8));
        }
      }
    }
    content.rows.insert(content.rows.end(), row.begin(), row.end());
  }
  return content;
}

// Each kind at each size: the interlaced file loads, from memory and from a file, into exactly the
// picture its plain encoding gives.
void ExpectInterlacedLoadsAsPlain(const std::vector<std::array<std::uint32_t, 2>>& sizes) {
  TempDir dir;
  std::uint32_t seed = 1;
  for (const Kind& kind : kKinds) {
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(width) + " x " + std::to_string(height));
      PngContent content = Pattern(kind, width, height, seed++);
      const Bytes plain = EncodePng(content);
      content.interlaced = true;
      const Bytes interlaced = EncodePng(content);
      TBitmap expected;
      ASSERT_EQ(ErrorText([&] { expected = DecodePng(plain); }), "no error");
      TBitmap got;
      ASSERT_EQ(ErrorText([&] { got = DecodePng(interlaced); }), "no error");
      ExpectSamePicture(got, expected);
      WriteFileBytes(dir / "interlaced.png", interlaced);
      ExpectSamePicture(ReadPictureFile(dir / "interlaced.png"), expected);
    }
  }
}

TEST(PngReader, LoadsInterlacedPicturesAsTheirPlainEncodingsAtEveryColourTypeAndDepth) {
  ExpectInterlacedLoadsAsPlain({{3, 5}, {7, 7}, {8, 8}, {9, 13}, {17, 11}, {33, 6}, {6, 33}});
}

TEST(PngReader, LoadsInterlacedPicturesOnePixelHighOrWide) {
  // One pixel high, the last of Adam7's passes is empty and the picture ends in an earlier one.
  ExpectInterlacedLoadsAsPlain({{1, 1}, {2, 1}, {3, 1}, {5, 1}, {9, 1}, {33, 1}, {1, 2}, {1, 3}, {1, 9}, {1, 33}});
}

TEST(PngReader, RefusesAnInterlacedPixelPastThePaletteInAnyPass) {
  // The index is in the last pass's rows (odd rows), which come after every other pass.
  for (const std::uint32_t y : {0u, 1u, 2u}) {
    SCOPED_TRACE(y);
    PngContent content = Pattern({"palette of 3, 8 bits", 3, 8, 3}, 5, 3, 7);
    content.rows[y * 5 + 3] = 9;
    content.interlaced = true;
    EXPECT_EQ(ErrorText([&] { DecodePng(EncodePng(content)); }),
              "PNG file is damaged: a pixel's colour index 9 is past the palette's 3 entries");
  }
}

// --- Memory ---------------------------------------------------------------------------------

// CRC-32 of a PNG chunk's type and data.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBe32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One chunk, its length and CRC right.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes out;
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, Crc32(out.data() + 4, out.size() - 4));
  return out;
}

// The file's signature and IHDR: a picture of width x height, interlaced.
Bytes Head(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t depth) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 1});
  const Bytes chunk = Chunk("IHDR", ihdr);
  out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// The start of a zlib stream holding `data` in stored (uncompressed) blocks, cut before its end:
// image data that reaches exactly as far as `data` does.
Bytes StoredZlibStart(const Bytes& data) {
  Bytes out = {0x78, 0x01};
  for (std::size_t at = 0; at < data.size(); at += 65535) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(65535, data.size() - at));
    out.insert(out.end(), {0x00, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return out;
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#endif

// What allocating `bytes` takes at once: nothing, but under AddressSanitizer their shadow (an
// eighth of them), which it writes when the block is made.
constexpr std::uint64_t AllocatedAtOnce(std::uint64_t bytes) {
#ifdef TARNWICK_ASAN
  return bytes / 8;
#else
  static_cast<void>(bytes);
  return 0;
#endif
}

// 11585 x 11585: the largest square whose rows of RGBA at 16 bits (8 bytes a pixel) fit in 1 GiB.
constexpr std::uint32_t kSide = 11585;
constexpr std::uint64_t kSidePictureBytes = std::uint64_t{kSide} * ((kSide * 3 + 3) / 4 * 4);

TEST(PngReader, HoldsAnInterlacedPictureInAboutItsPixelBytes) {
  // 1400 x 1400 RGBA at 16 bits: 16 MB of samples in the file's format, 6 MB of pixels loaded.
  // Smooth ramps, quick to compress, in every channel.
  PngContent content;
  content.width = content.height = 1400;
  content.colourType = 6;
  content.bitDepth = 16;
  content.interlaced = true;
  for (std::uint32_t y = 0; y < 1400; ++y) {
    for (std::uint32_t x = 0; x < 1400; ++x) {
      for (const std::uint32_t v : {x * 32, y * 32, (x + y) * 16, 40000 + x}) {
        content.rows.push_back(static_cast<std::uint8_t>(v >> 8));
        content.rows.push_back(static_cast<std::uint8_t>(v));
      }
    }
  }
  const Bytes file = EncodePng(content);
  content = {};
  const std::uint64_t pixelBytes = std::uint64_t{1400} * 1400 * 3;
  TBitmap picture;
  const std::uint64_t grown = PeakMemoryGrowth([&] { picture = DecodePng(file); });
  EXPECT_EQ(picture.Width(), 1400);
  // The picture itself (on 2 MiB pages), one row or two of the decoder's, and the allocator's slack.
  EXPECT_LT(grown, pixelBytes + pixelBytes / 8 + 4 * kMiB);
}

TEST(PngReader, RefusesAHugeInterlacedClaimWithoutDataBeforeTouchingItsPixels) {
  // 68 bytes that claim 11585 x 11585 RGBA at 16 bits (400 MB of pixels loaded) and hold the
  // image data of one pixel.
  PngContent content = Pattern({"RGBA, 16 bits", 6, 16}, 1, 1, 5);
  content.interlaced = true;
  Bytes file = EncodePng(content);
  const Bytes head = Head(kSide, kSide, 6, 16);
  std::copy(head.begin(), head.end(), file.begin());
  std::string error;
  const std::uint64_t grown = PeakMemoryGrowth([&] { error = ErrorText([&] { DecodePng(file); }); });
  EXPECT_EQ(error, "PNG file is damaged: IDAT stream too short");
  EXPECT_LT(grown, 16 * kMiB + AllocatedAtOnce(kSidePictureBytes));
}

TEST(PngReader, TouchesNoMoreOfAnInterlacedPictureThanItsDataReaches) {
  // 11585 x 11585 RGBA at 16 bits, whose image data ends after 64 rows of the first pass (every
  // eighth row of the picture's first 505): about 18 MB of the picture's 400 MB are reached.
  constexpr std::size_t kPassRows = 64;
  const std::size_t passRowBytes = 1 + std::size_t{(kSide + 7) / 8} * 8;  // filter byte and pixels
  Bytes file = Head(kSide, kSide, 6, 16);
  const Bytes idat = Chunk("IDAT", StoredZlibStart(Bytes(kPassRows * passRowBytes, 0)));
  file.insert(file.end(), idat.begin(), idat.end());
  const Bytes iend = Chunk("IEND", {});
  file.insert(file.end(), iend.begin(), iend.end());
  std::string error;
  const std::uint64_t grown = PeakMemoryGrowth([&] { error = ErrorText([&] { DecodePng(file); }); });
  EXPECT_EQ(error, "PNG file is damaged: IDAT stream too short");
  const std::uint64_t reached = std::uint64_t{kPassRows * 8} * ((kSide * 3 + 3) / 4 * 4);
  EXPECT_LT(grown, reached + 8 * kMiB + AllocatedAtOnce(kSidePictureBytes));
}

// --- Chunks ---------------------------------------------------------------------------------

// The file with `chunk` inserted `count` times after IHDR and as many times before IEND.
Bytes WithChunks(const Bytes& png, const Bytes& chunk, int count) {
  Bytes out(png.begin(), png.begin() + 33);
  for (int i = 0; i < count; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end() - 12);
  for (int i = 0; i < count; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.end() - 12, png.end());
  return out;
}

// A chunk's data: its text fields, each followed by the bytes given (a NUL, a flag, a stream).
Bytes Data(std::initializer_list<std::pair<std::string, Bytes>> fields) {
  Bytes out;
  for (const auto& [text, bytes] : fields) {
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

TEST(PngReader, LoadsPicturesWithAnyNumberOfTextChunks) {
  // libspng keeps at most 1000 text chunks; the reader has no use for them.
  PngContent content = Pattern({"RGB, 8 bits", 2, 8}, 9, 5, 11);
  const Bytes png = EncodePng(content);
  content.interlaced = true;
  const Bytes interlaced = EncodePng(content);
  const TBitmap expected = DecodePng(png);
  const Bytes tEXt = Chunk("tEXt", Data({{"Comment", {0}}, {"one of many", {}}}));
  // "hi" in a zlib stream of one stored block.
  const Bytes zTXt = Chunk("zTXt", Data({{"Comment", {0, 0, 0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i', 0x01, 0x3B, 0x00, 0xD2}}}));
  const Bytes iTXt = Chunk("iTXt", Data({{"Title", {0, 0, 0}}, {"en", {0}}, {"", {0}}, {"text", {}}}));
  // Text whose CRC is wrong was always dropped, the picture loaded.
  Bytes badCrc = Chunk("tEXt", Data({{"Comment", {0}}, {"bit flipped", {}}}));
  badCrc[10] ^= 0x01;
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"1001 tEXt chunks before and after the image data", WithChunks(png, tEXt, 1001)},
      {"1001 zTXt chunks", WithChunks(png, zTXt, 1001)},
      {"1001 iTXt chunks", WithChunks(png, iTXt, 1001)},
      {"1001 tEXt chunks, interlaced", WithChunks(interlaced, tEXt, 1001)},
      {"100000 tEXt chunks", WithChunks(png, tEXt, 100000)},
      {"a tEXt chunk whose CRC is wrong", WithChunks(png, badCrc, 1)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture;
    ASSERT_EQ(ErrorText([&] { picture = DecodePng(c.file); }), "no error");
    ExpectSamePicture(picture, expected);
    WriteFileBytes(dir / "texts.png", c.file);
    ExpectSamePicture(ReadPictureFile(dir / "texts.png"), expected);
  }
}

TEST(PngReader, RefusesTextChunksCutShortAndTooManyKeptChunksNamingWhatIsWrong) {
  const Bytes png = EncodePng(Pattern({"RGB, 8 bits", 2, 8}, 3, 2, 13));
  Bytes cutText = WithChunks(png, Chunk("tEXt", Data({{"Comment", {0}}, {"cut short", {}}})), 1);
  cutText.resize(33 + 12);
  // Suggested palettes are kept by libspng, at most 1000 of them.
  Bytes many(png.begin(), png.begin() + 33);
  for (int i = 0; i < 1001; ++i) {
    // Named p0, p1, ...: 8-bit samples, one entry (red, green, blue, alpha, frequency).
    const Bytes chunk = Chunk("sPLT", Data({{"p" + std::to_string(i), {0, 8, 1, 2, 3, 4, 0, 5}}}));
    many.insert(many.end(), chunk.begin(), chunk.end());
  }
  many.insert(many.end(), png.begin() + 33, png.end());
  const struct {
    const char* name;
    Bytes file;
    std::string error;
  } cases[] = {
      {"a tEXt chunk cut short", cutText, "PNG file is damaged: the file ends too early"},
      {"1001 sPLT chunks", many, "PNG file is damaged: it has too many chunks, or too large ones (reached chunk/cache limits)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText([&] { DecodePng(c.file); }), c.error);
  }
}

}  // namespace
}  // namespace tarnwick
