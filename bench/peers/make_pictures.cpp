// Writes the pictures of the peer benchmark (bench/peers.sh) into a folder: the photo-like picture
// at 4000 x 3000 and 8000 x 6000 as 24 bpp BMP, the first also as PNG and JPEG (quality 90), and 100
// noisy pictures of 640 x 480 for the batch. Seeded: every run writes the same files.
// Usage: make_pictures FOLDER
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <spng.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/photo.h"
#include "image/bitmap.h"
#include "tests/support/write_file.h"

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;

// The picture's rows as RGB, top first, without padding.
std::vector<std::uint8_t> RgbRows(const TBitmap& picture) {
  const int width = picture.Width();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * picture.Height() * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* in = picture.ScanLine(y);
    for (int x = 0; x < width; ++x, out += 3) {
      out[0] = in[3 * x + 2];
      out[1] = in[3 * x + 1];
      out[2] = in[3 * x];
    }
  }
  return rgb;
}

void SavePng(const TBitmap& picture, const fs::path& path) {
  std::vector<std::uint8_t> rgb = RgbRows(picture);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot create " + path.string());
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(picture.Width());
  ihdr.height = static_cast<std::uint32_t>(picture.Height());
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  int error = spng_set_png_file(ctx, file);
  if (!error) error = spng_set_ihdr(ctx, &ihdr);
  if (!error) error = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  spng_ctx_free(ctx);
  if (std::fclose(file) != 0 && !error) throw std::runtime_error("cannot write " + path.string());
  if (error) throw std::runtime_error(path.string() + ": " + spng_strerror(error));
}

void SaveJpeg(const TBitmap& picture, const fs::path& path) {
  std::vector<std::uint8_t> rgb = RgbRows(picture);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot create " + path.string());
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);  // exits on error: fine for a tool that makes its own input
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(picture.Width());
  cinfo.image_height = static_cast<JDIMENSION>(picture.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = rgb.data() + cinfo.next_scanline * rowBytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
}

TBitmap Noise(std::mt19937& random, int width, int height) {
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int b = 0; b < 3 * width; ++b) row[b] = static_cast<std::uint8_t>(random());
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures FOLDER\n");
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    fs::create_directories(folder / "batch");
    const TBitmap photo = bench::MakePhoto(4000, 3000);
    testing::SaveBmp(photo, folder / "photo.bmp");
    SavePng(photo, folder / "photo.png");
    SaveJpeg(photo, folder / "photo.jpg");
    testing::SaveBmp(bench::MakePhoto(8000, 6000), folder / "photo-8000.bmp");
    std::mt19937 random(2024);
    for (int i = 0; i < 100; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "picture%03d.bmp", i);
      testing::SaveBmp(Noise(random, 640, 480), folder / "batch" / name);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
