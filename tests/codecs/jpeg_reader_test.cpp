// The JPEG reader against files of many scans: each scan costs a pass over the blocks it covers
// however little data it holds, so the scans may go over the picture only as often as the file's
// data can fill; a progressive file's coefficients count with its rows against the one pixel-byte
// limit; and the progressive files libjpeg writes still load, byte for byte as libjpeg decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"
#include "tests/support/error_text.h"
#include "tests/support/files.h"
#include "tests/support/flat_jpeg.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;

const std::string kTooLarge = EImageError::TooLarge().what();
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

FlatJpeg Flat(int width, int height, int components, std::vector<FlatScan> scans) {
  return {width, height, components, std::move(scans)};
}

// The blocks of one component of a flat file (all its components are at full resolution).
std::uint64_t ComponentBlocks(const FlatJpeg& jpeg) {
  return static_cast<std::uint64_t>((jpeg.width + 7) / 8) * static_cast<std::uint64_t>((jpeg.height + 7) / 8);
}

// Where the header of each scan ends in a flat file: after each SOS segment (an entropy-coded 0xFF
// is always followed by 0x00, so FF DA is a marker).
std::vector<std::size_t> ScanHeaderEnds(const Bytes& file) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i + 3 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) ends.push_back(i + 2 + (std::size_t{file[i + 2]} << 8 | file[i + 3]));
  }
  return ends;
}

// The scan the reader must stop a flat file at, by the rule of kJpegFreePasses: the first scan whose
// blocks, with those of the scans before it, pass kJpegFreePasses times the picture's blocks plus
// kJpegBlocksPerByte for each byte up to the end of its header. 0 when every scan fits.
int ScanThatGoesPast(const FlatJpeg& jpeg, const Bytes& file) {
  const std::uint64_t blocks = ComponentBlocks(jpeg);
  const std::vector<std::size_t> ends = ScanHeaderEnds(file);
  std::uint64_t scanned = 0;
  for (std::size_t i = 0; i < jpeg.scans.size(); ++i) {
    scanned += blocks * jpeg.scans[i].components.size();
    if (scanned > kJpegFreePasses * blocks * static_cast<std::uint64_t>(jpeg.components) + kJpegBlocksPerByte * ends.at(i)) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

std::string StoppedAt(int scan) {
  return "JPEG file is damaged: it has more scans than its data can fill (stopped at scan " + std::to_string(scan) + ")";
}

// What loading the file gives, from memory and from a file (read in pieces): the same both ways.
std::string LoadError(const Bytes& file, TBitmap* picture = nullptr) {
  TBitmap fromMemory;
  const std::string error = ErrorText([&] { fromMemory = DecodeJpeg(file); });
  TempDir dir;
  WriteFileBytes(dir / "scans.jpg", file);
  TBitmap fromFile;
  EXPECT_EQ(ErrorText([&] { fromFile = ReadPictureFile(dir / "scans.jpg"); }), error);
  if (error == "no error") ExpectSamePicture(fromFile, fromMemory);
  if (picture != nullptr) *picture = fromMemory;
  return error;
}

// Every pixel of a flat file's picture is grey 128.
void ExpectMidGrey(const TBitmap& picture, int width, int height) {
  ASSERT_EQ(picture.Width(), width);
  ASSERT_EQ(picture.Height(), height);
  ASSERT_EQ(picture.PixelFormat(), pf24bit);
  const Bytes grey(static_cast<std::size_t>(width) * 3, 128);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = picture.ScanLine(y);
    ASSERT_TRUE(std::equal(grey.begin(), grey.end(), row)) << "row " << y;
  }
}

// A first DC scan of each component, then `count` empty first AC scans of component 0, one
// coefficient each.
std::vector<FlatScan> DcThenEmptyAc(int components, int count) {
  std::vector<FlatScan> scans;
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 0, 0, 0, 0});
  for (int k = 1; k <= count; ++k) scans.push_back({{0}, k, k, 0, 0});
  return scans;
}

TEST(JpegScans, GoOnWhileTheFileHoldsDataForThemAndStopBeforeTheFirstScanPastIt) {
  // A flat grey picture's DC scan takes a bit a block, which pays for one more pass: sixteen free
  // passes and that one load; the eighteenth pass is past what the file can fill.
  FlatJpeg withComment = Flat(1024, 1024, 1, EmptyScans(1, 883));
  struct ScanCase {
    const char* name;
    FlatJpeg jpeg;
    bool loads;
  };
  const ScanCase cases[] = {
      {"grey 1024 x 1024, libjpeg's simple progression", Flat(1024, 1024, 1, SimpleProgression()), true},
      {"grey 1024 x 1024, 17 passes", Flat(1024, 1024, 1, DcThenEmptyAc(1, 16)), true},
      {"grey 1024 x 1024, 18 passes", Flat(1024, 1024, 1, DcThenEmptyAc(1, 17)), false},
      {"grey 1024 x 1024, 883 scans", Flat(1024, 1024, 1, EmptyScans(1, 883)), false},
      {"grey 8 x 8, 883 scans: every scan pays for itself", Flat(8, 8, 1, EmptyScans(1, 883)), true},
      {"grey 4000 x 8, 883 scans", Flat(4000, 8, 1, EmptyScans(1, 883)), false},
      {"grey 8 x 4000, 883 scans", Flat(8, 4000, 1, EmptyScans(1, 883)), false},
      {"colour 512 x 512, 1000 scans, all but the first on one component", Flat(512, 512, 3, EmptyScans(3, 1000)), false},
      {"colour 512 x 512, its first component scanned 50 times", Flat(512, 512, 3, DcThenEmptyAc(3, 49)), true},
      {"colour 512 x 512, its first component scanned 51 times", Flat(512, 512, 3, DcThenEmptyAc(3, 50)), false},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodeFlatJpeg(c.jpeg);
    const int past = ScanThatGoesPast(c.jpeg, file);
    ASSERT_EQ(past == 0, c.loads) << "the case is not what its name says";
    TBitmap picture;
    const std::string error = LoadError(file, &picture);
    if (c.loads) {
      EXPECT_EQ(error, "no error");
      ExpectMidGrey(picture, c.jpeg.width, c.jpeg.height);
    } else {
      EXPECT_EQ(error, StoppedAt(past));
    }
  }
}

TEST(JpegScans, AreFilledByTheBytesOfTheFileBeforeThemWhateverThoseHold) {
  // A comment before the scans counts as data: 64 KiB of it pays for 512 Ki blocks, 32 passes
  // over a 1024 x 1024 grey picture. The same comment after the end of the picture pays for nothing.
  const FlatJpeg jpeg = Flat(1024, 1024, 1, EmptyScans(1, 883));
  const Bytes plain = EncodeFlatJpeg(jpeg);
  Bytes commented(plain.begin(), plain.begin() + 2);
  for (int i = 0; i < 2; ++i) {
    commented.insert(commented.end(), {0xFF, 0xFE, 0x80, 0x02});
    commented.insert(commented.end(), 0x8000, 'c');
  }
  commented.insert(commented.end(), plain.begin() + 2, plain.end());
  Bytes trailing = plain;
  trailing.insert(trailing.end(), 64 * 1024, 0);

  const int plainStop = ScanThatGoesPast(jpeg, plain);
  const int commentedStop = ScanThatGoesPast(jpeg, commented);
  ASSERT_GT(commentedStop, plainStop + 30);
  EXPECT_EQ(LoadError(plain), StoppedAt(plainStop));
  EXPECT_EQ(LoadError(commented), StoppedAt(commentedStop));
  EXPECT_EQ(LoadError(trailing), StoppedAt(plainStop));
}

TEST(JpegScans, StillStopAFileOfMoreThanTheMostScansAtThatCount) {
  // 1001 scans of a 16 x 16 colour picture, each paid for by its own header: the count stops it.
  const FlatJpeg jpeg = Flat(16, 16, 3, EmptyScans(3, 1001));
  const Bytes file = EncodeFlatJpeg(jpeg);
  ASSERT_EQ(ScanThatGoesPast(jpeg, file), 0);
  EXPECT_EQ(LoadError(file), "JPEG file is damaged: it has more than 1000 scans");
}

// The picture as libjpeg alone decodes the file to blue, green, red: rows of width * 3 bytes.
std::vector<Bytes> LibjpegRows(const Bytes& file) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  std::vector<Bytes> rows(cinfo.output_height, Bytes(std::size_t{cinfo.output_width} * 3));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rows[cinfo.output_scanline].data();
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rows;
}

// A photo-like picture: smooth shading with noise, every coefficient busy.
Bytes PhotoSamples(int width, int height, int components, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-24, 24);
  Bytes out;
  out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        const int base = (x * (c + 1) * 255 / width + y * 255 / height) / 2;
        out.push_back(static_cast<std::uint8_t>(std::clamp(base + noise(random), 0, 255)));
      }
    }
  }
  return out;
}

JpegContent Progressive(int width, int height, int components, Bytes samples, bool subsampled = false) {
  JpegContent content;
  content.width = width;
  content.height = height;
  content.components = components;
  content.samples = std::move(samples);
  content.quality = 90;
  content.progressive = true;
  content.chromaSubsampled = subsampled;
  return content;
}

// A scan for each coefficient of each component: 1 + 3 * 63 scans of data, each over one
// component's blocks, 64 passes in all.
std::vector<jpeg_scan_info> ScanPerCoefficient() {
  std::vector<jpeg_scan_info> script;
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int c = 0; c < 3; ++c) {
    for (int k = 1; k < 64; ++k) script.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
  }
  return script;
}

TEST(JpegScans, OfTheProgressiveFilesLibjpegWritesLoadAsLibjpegDecodesThem) {
  Bytes nearlyFlat(std::size_t{4096} * 4096, 200);
  for (std::size_t i = 0; i < nearlyFlat.size(); i += 99991) nearlyFlat[i] = 0;
  JpegContent perCoefficient = Progressive(256, 256, 3, PhotoSamples(256, 256, 3, 3));
  perCoefficient.progressive = false;
  perCoefficient.scans = ScanPerCoefficient();
  struct LoadCase {
    const char* name;
    JpegContent content;
  };
  const LoadCase cases[] = {
      {"grey 4096 x 4096, nearly flat: little data for its size", Progressive(4096, 4096, 1, nearlyFlat)},
      {"grey 640 x 480 photo", Progressive(640, 480, 1, PhotoSamples(640, 480, 1, 1))},
      {"colour 1000 x 750 photo, colour at half resolution", Progressive(1000, 750, 3, PhotoSamples(1000, 750, 3, 2), true)},
      {"colour 333 x 257 photo, full resolution", Progressive(333, 257, 3, PhotoSamples(333, 257, 3, 4))},
      {"colour 256 x 256 photo, a scan per coefficient: 64 passes its data fills", perCoefficient},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodeJpeg(c.content);
    TBitmap picture;
    ASSERT_EQ(LoadError(file, &picture), "no error");
    const std::vector<Bytes> expected = LibjpegRows(file);
    ASSERT_EQ(picture.Width(), c.content.width);
    ASSERT_EQ(picture.Height(), c.content.height);
    for (int y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* row = picture.ScanLine(y);
      ASSERT_TRUE(std::equal(expected[static_cast<std::size_t>(y)].begin(), expected[static_cast<std::size_t>(y)].end(), row))
          << "row " << y;
    }
  }
}

TEST(JpegReader, CountsAProgressiveFilesCoefficientsWithItsRowsInTheOneLimit) {
  // 2048 x 2048 grey: 12 MiB of rows; progressive, 8 MiB of coefficients besides. Each alone fits
  // 16 MiB, together they do not; 20 MiB holds both, and loading takes no more than that.
  const FlatJpeg flat = Flat(2048, 2048, 1, SimpleProgression());
  const Bytes progressive = EncodeFlatJpeg(flat);
  const Bytes baseline = EncodeJpeg({2048, 2048, 1, Bytes(std::size_t{2048} * 2048, 128), 90, false, false, {}});
  constexpr std::uint64_t kRows = 12 * kMiB;
  constexpr std::uint64_t kCoefficients = 8 * kMiB;
  PictureReadOptions sixteen;
  sixteen.maxPixelBytes = 16 * kMiB;
  PictureReadOptions twenty;
  twenty.maxPixelBytes = kRows + kCoefficients;
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(baseline, sixteen); }), "no error");
  EXPECT_EQ(ErrorText([&] { DecodeJpeg(progressive, sixteen); }), kTooLarge);
  TBitmap picture;
  const std::uint64_t grown = PeakMemoryGrowth([&] { picture = DecodeJpeg(progressive, twenty); });
  ExpectMidGrey(picture, 2048, 2048);
  EXPECT_LT(grown, kRows + kCoefficients + 4 * kMiB);
}

TEST(JpegScans, OfHostileFilesCostTheirPictureAtMostAndAreRefusedEarly) {
  // The hostile files of many all but empty scans, at the program's own limit: two are refused
  // for their size before anything large is allocated (their rows and coefficients together pass
  // 1 GiB); the third fits, and stops after about seventeen passes, having held its coefficients
  // (128 MiB) and written none of its rows (192 MiB): it grows by less than a quarter of those
  // besides its coefficients (under the sanitizers, their shadow memory).
  struct HostileCase {
    const char* name;
    FlatJpeg jpeg;
    std::uint64_t allowedGrowth;
  };
  const HostileCase cases[] = {
      {"grey 16384 x 16384, 883 scans", Flat(16384, 16384, 1, EmptyScans(1, 883)), 32 * kMiB},
      {"colour 13000 x 13000, 1000 scans", Flat(13000, 13000, 3, EmptyScans(3, 1000)), 32 * kMiB},
      {"grey 8192 x 8192, 883 scans", Flat(8192, 8192, 1, EmptyScans(1, 883)), 128 * kMiB + 48 * kMiB},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodeFlatJpeg(c.jpeg);
    const std::uint64_t rows = RowStride(static_cast<std::uint64_t>(c.jpeg.width), 24) * static_cast<std::uint64_t>(c.jpeg.height);
    const std::uint64_t coefficients = ComponentBlocks(c.jpeg) * static_cast<std::uint64_t>(c.jpeg.components) * 128;
    const bool tooLarge = rows + coefficients > kMaxPixelBytes;
    std::string error;
    const std::uint64_t grown = PeakMemoryGrowth([&] { error = ErrorText([&] { DecodeJpeg(file); }); });
    EXPECT_EQ(error, tooLarge ? kTooLarge : StoppedAt(ScanThatGoesPast(c.jpeg, file)));
    if (!tooLarge) {
      EXPECT_LE(ScanThatGoesPast(c.jpeg, file), 18);
    }
    EXPECT_LT(grown, c.allowedGrowth);
  }
}

}  // namespace
}  // namespace tarnwick
