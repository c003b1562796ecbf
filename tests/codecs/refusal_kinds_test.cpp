// The readers' refusals sorted by what they are: a damaged file, a valid one the readers do not
// read, and one past a limit (ours, a library's, or the memory there is). Each kind has words of its
// own; a refusal's kind and its words go together.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "picture/image_error.h"
#include "tests/support/flat_jpeg.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/png_chunks.h"

namespace tarnwick {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// A baseline JPEG of 16 grey pixels a side whose frame header says otherwise: its coding process
// (the marker after FF), its bits a sample, its width.
Bytes JpegClaiming(std::uint8_t marker, std::uint8_t precision, std::uint16_t width = 16) {
  JpegContent content;
  content.width = content.height = 16;
  content.components = 1;
  content.samples.assign(16 * 16, 100);
  Bytes file = EncodeJpeg(content);
  for (std::size_t i = 0; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 1] = marker;
      file[i + 4] = precision;
      file[i + 7] = static_cast<std::uint8_t>(width >> 8);
      file[i + 8] = static_cast<std::uint8_t>(width);
      return file;
    }
  }
  ADD_FAILURE() << "no baseline frame header";
  return file;
}

Bytes TwoComponentJpeg() {
  FlatJpeg jpeg;
  jpeg.components = 2;
  jpeg.scans = {{{0, 1}}};
  return EncodeFlatJpeg(jpeg);
}

Bytes Png2x2() {
  PngContent content;
  content.width = content.height = 2;
  content.colourType = 0;
  content.rows.assign(4, 0x80);
  return EncodePng(content);
}

// 1001 suggested palettes, one more than libspng keeps.
Bytes PngOfManySuggestedPalettes() {
  // Named "p": 8-bit samples, one entry (red, green, blue, alpha, frequency).
  return WithChunksAfterHeader(Png2x2(), PngChunk("sPLT", {'p', 0, 8, 1, 2, 3, 4, 0, 5}), 1001);
}

Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
  Bytes ihdr;
  for (const std::uint32_t v : {width, height}) {
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const Bytes chunk = PngChunk("IHDR", ihdr);
  file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

TEST(PictureReaders, KeepDamagedUnsupportedAndTooLargeApart) {
  const std::string kTooLarge = EImageError::TooLarge().what();
  Bytes cutGif = EncodeGif({4, 4, {{0, 0, 0}, {255, 255, 255}}, {{0, 0, 4, 4, false, {}, -1, Bytes(16, 1)}}});
  cutGif.resize(cutGif.size() / 2);
  const struct {
    const char* name;
    Bytes file;
    ImageErrorKind kind;
    std::string words;
  } cases[] = {
      {"JPEG of 7 bits a sample", JpegClaiming(0xC0, 7), ImageErrorKind::DamagedFile,
       "JPEG file is damaged: Unsupported JPEG data precision 7"},
      {"JPEG of 12 bits a sample", JpegClaiming(0xC0, 12), ImageErrorKind::UnsupportedFile,
       "JPEG file is not supported: Unsupported JPEG data precision 12"},
      {"lossless JPEG", JpegClaiming(0xC3, 8), ImageErrorKind::UnsupportedFile,
       "JPEG file is not supported: Unsupported JPEG process: SOF type 0xc3"},
      {"JPEG of two components", TwoComponentJpeg(), ImageErrorKind::UnsupportedFile,
       "JPEG file is not supported: its colours (2 components) are none of grey, YCbCr, RGB, CMYK, YCCK"},
      {"JPEG 65535 pixels wide", JpegClaiming(0xC0, 8, 65535), ImageErrorKind::TooLarge,
       "JPEG file is too large: Maximum supported image dimension is 65500 pixels"},
      {"PNG past the pixel limit", PngClaiming(100000, 100000), ImageErrorKind::TooLarge, kTooLarge},
      {"PNG of more suggested palettes than libspng keeps", PngOfManySuggestedPalettes(), ImageErrorKind::TooLarge,
       "PNG file is damaged: it has too many chunks, or too large ones (reached chunk/cache limits)"},
      {"PNG whose header's CRC is wrong", [] { Bytes f = Png2x2(); f[30] ^= 0x55; return f; }(),
       ImageErrorKind::DamagedFile, "PNG file is damaged: invalid chunk checksum"},
      {"GIF cut short", cutGif, ImageErrorKind::DamagedFile, "GIF file is damaged: the file ends too early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodePicture(c.file);
      ADD_FAILURE() << "loaded";
    } catch (const EImageError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.what(), c.words);
    }
  }
}

}  // namespace
}  // namespace tarnwick
