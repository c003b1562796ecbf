// Writes the odd shapes among the PNG, JPEG and GIF fuzzers' seeds, with the encoders the tests use:
// pictures one pixel wide or high and as long as the small size limit lets them be, interlaced
// PNGs of every pass shape, progressive JPEGs of many scans, interlaced GIFs and GIFs of several
// frames, one of them reaching past the screen, one of every disposal method. Each file stays below the fuzzers' -max_len (4096
// bytes). Run once; the files are checked in:
//   build-fuzz/fuzz/write_fuzz_seeds tests/data
// writes tests/data/fuzz-seeds-png, -jpeg and -gif (the folders must exist).
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/animation.h"
#include "tests/support/apng.h"
#include "tests/support/picture_encoders.h"

namespace {

using namespace tarnwick::testing;
using Bytes = std::vector<std::uint8_t>;

// The fuzzers read at most this many bytes of an input (scripts/fuzz.sh's -max_len).
constexpr std::size_t kMaxSeedBytes = 4096;

// Samples that change slowly along both axes, so that long pictures still compress to a few
// hundred bytes, yet every row and pass holds more than one value.
Bytes Ramp(std::size_t width, std::size_t height, std::size_t samplesPerPixel, unsigned shift) {
  Bytes samples(width * height * samplesPerPixel);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < samplesPerPixel; ++c) {
        samples[(y * width + x) * samplesPerPixel + c] = static_cast<std::uint8_t>(((x + y) >> shift) * 37 + c * 80);
      }
    }
  }
  return samples;
}

// Rows of `width` pixels of `bits` bits each (1 to 8), values cycling through `levels`.
Bytes PackedRows(std::size_t width, std::size_t height, unsigned bits, unsigned levels) {
  const std::size_t rowBytes = (width * bits + 7) / 8;
  Bytes rows(rowBytes * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned value = static_cast<unsigned>((x * 3 + y * 5) % levels);
      const std::size_t bit = x * bits;
      rows[y * rowBytes + bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
    }
  }
  return rows;
}

std::vector<std::array<std::uint8_t, 3>> Colours(int n) {
  std::vector<std::array<std::uint8_t, 3>> colours;
  for (int i = 0; i < n; ++i) {
    colours.push_back({static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(255 - i * 31), static_cast<std::uint8_t>(i * 97)});
  }
  return colours;
}

// A grey progressive script of many scans (81): the DC in two steps of successive approximation,
// each AC coefficient's high bits alone, then the last bit of bands of four coefficients.
std::vector<jpeg_scan_info> GreyScanPerCoefficient() {
  std::vector<jpeg_scan_info> script{{1, {0, 0, 0, 0}, 0, 0, 0, 1}, {1, {0, 0, 0, 0}, 0, 0, 1, 0}};
  for (int k = 1; k < 64; ++k) script.push_back({1, {0, 0, 0, 0}, k, k, 0, 1});
  for (int k = 1; k < 64; k += 4) script.push_back({1, {0, 0, 0, 0}, k, std::min(k + 3, 63), 1, 0});
  return script;
}

// A colour progressive script of 49 scans: the DC of all three components together, then bands of
// eight coefficients of each component, then the last bit of each band.
std::vector<jpeg_scan_info> ColourBands() {
  std::vector<jpeg_scan_info> script{{3, {0, 1, 2, 0}, 0, 0, 0, 0}};
  for (int c = 0; c < 3; ++c) {
    for (int k = 1; k < 64; k += 8) script.push_back({1, {c, 0, 0, 0}, k, std::min(k + 7, 63), 0, 1});
  }
  for (int c = 0; c < 3; ++c) {
    for (int k = 1; k < 64; k += 8) script.push_back({1, {c, 0, 0, 0}, k, std::min(k + 7, 63), 1, 0});
  }
  return script;
}

PngContent Png(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t depth, bool interlaced) {
  PngContent png;
  png.width = width;
  png.height = height;
  png.colourType = colourType;
  png.bitDepth = depth;
  png.interlaced = interlaced;
  const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  if (depth < 8) {
    png.rows = PackedRows(width, height, depth, 1u << depth);
  } else {
    png.rows = Ramp(width, height, channels * depth / 8, 9);
  }
  if (colourType == 3) {
    png.palette = Colours(1 << depth);
    png.paletteAlpha = {0, 128, 255};
  }
  return png;
}

JpegContent Jpeg(int width, int height, int components, bool progressive) {
  JpegContent jpeg;
  jpeg.width = width;
  jpeg.height = height;
  jpeg.components = components;
  jpeg.samples = Ramp(static_cast<std::size_t>(width), static_cast<std::size_t>(height), static_cast<std::size_t>(components), 3);
  jpeg.quality = 75;
  jpeg.progressive = progressive;
  return jpeg;
}

// A frame whose index changes every `run` pixels, and every three along a row.
GifImage Frame(int left, int top, int width, int height, int colours, std::size_t run = 7) {
  GifImage image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>((i / run + i % static_cast<std::size_t>(width) / 3) % static_cast<std::size_t>(colours));
  }
  return image;
}

GifContent Gif(int width, int height, std::vector<GifImage> images) { return {width, height, Colours(16), std::move(images)}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_fuzz_seeds DATA_FOLDER (tests/data)\n";
    return 2;
  }
  const std::filesystem::path data = argv[1];
  struct Seed {
    std::string name;
    Bytes bytes;
  };
  std::vector<Seed> seeds;
  const auto png = [&](const std::string& name, const PngContent& content) { seeds.push_back({"fuzz-seeds-png/" + name, EncodePng(content)}); };
  const auto jpeg = [&](const std::string& name, const JpegContent& content) { seeds.push_back({"fuzz-seeds-jpeg/" + name, EncodeJpeg(content)}); };
  const auto gif = [&](const std::string& name, const GifContent& content) { seeds.push_back({"fuzz-seeds-gif/" + name, EncodeGif(content)}); };

  // Long and thin, as much as the fuzzers' small size limit (256 KB of pixels) lets load.
  png("tall_1x65535_rgba.png", Png(1, 65535, 6, 8, false));
  png("wide_65535x1_rgb.png", Png(65535, 1, 2, 8, false));
  png("wide_65535x3_grey1.png", Png(65535, 3, 0, 1, false));
  // Interlaced: one pixel high (passes with no rows), one wide, odd sizes, 16-bit, paletted.
  png("interlaced_9x1_palette4.png", Png(9, 1, 3, 4, true));
  png("interlaced_1x1_grey1.png", Png(1, 1, 0, 1, true));
  png("interlaced_1x300_grey_alpha16.png", Png(1, 300, 4, 16, true));
  png("interlaced_37x23_rgba16.png", Png(37, 23, 6, 16, true));
  png("interlaced_6x5_palette2.png", Png(6, 5, 3, 2, true));
  // An animated PNG of every dispose_op and blend_op.
  seeds.push_back({"fuzz-seeds-png/frames_4_apng.png", DisposalsApng()});

  JpegContent tall = Jpeg(1, 30000, 1, false);
  tall.samples = Ramp(1, 30000, 1, 12);  // blocks alike, so that the file stays small
  jpeg("tall_1x30000_grey.jpg", tall);
  JpegContent wide = Jpeg(2000, 1, 3, true);
  wide.chromaSubsampled = true;
  jpeg("wide_2000x1_420_progressive.jpg", wide);
  JpegContent manyGrey = Jpeg(9, 8, 1, false);
  manyGrey.scans = GreyScanPerCoefficient();
  jpeg("scans_81_grey.jpg", manyGrey);
  JpegContent manyColour = Jpeg(19, 13, 3, false);
  manyColour.chromaSubsampled = true;
  manyColour.scans = ColourBands();
  jpeg("scans_49_colour_420.jpg", manyColour);

  GifImage interlaced = Frame(0, 0, 7, 13, 16);
  interlaced.interlaced = true;
  gif("interlaced_7x13.gif", Gif(7, 13, {interlaced}));
  GifImage interlacedRow = Frame(0, 0, 5, 1, 16);
  interlacedRow.interlaced = true;
  gif("interlaced_5x1.gif", Gif(5, 1, {interlacedRow}));
  // A small first frame, then one reaching past the screen's right and bottom edges, then an
  // interlaced one of its own colours with a transparent index.
  GifImage local = Frame(2, 1, 6, 5, 4);
  local.interlaced = true;
  local.localColours = Colours(4);
  local.transparent = 2;
  gif("frames_3_one_off_screen.gif", Gif(10, 8, {Frame(1, 1, 4, 3, 16), Frame(6, 5, 9, 7, 16), local}));
  gif("frame_past_screen.gif", Gif(4, 4, {Frame(0, 0, 40, 30, 16)}));
  // Every disposal method, a transparent index and delays: the frames' composition.
  gif("frames_4_disposals.gif", DisposalsGif());
  gif("tall_1x65535.gif", Gif(1, 65535, {Frame(0, 0, 1, 65535, 16, 4096)}));
  gif("wide_65535x1.gif", Gif(65535, 1, {Frame(0, 0, 65535, 1, 16, 4096)}));

  int status = 0;
  for (const Seed& seed : seeds) {
    if (seed.bytes.size() > kMaxSeedBytes) {
      std::cerr << seed.name << ": " << seed.bytes.size() << " bytes, more than the fuzzers read\n";
      status = 1;
      continue;
    }
    std::ofstream out(data / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out.flush()) {
      std::cerr << seed.name << ": cannot write\n";
      status = 1;
      continue;
    }
    std::cout << seed.name << ": " << seed.bytes.size() << " bytes\n";
  }
  return status;
}
