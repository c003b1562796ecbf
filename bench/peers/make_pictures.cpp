// Writes the pictures of the peer benchmark (bench/peers.sh) into a folder: the photo-like picture
// at 4000 x 3000 and 8000 x 6000 as 24 bpp BMP, the first also as PNG and JPEG (quality 90), and 100
// noisy pictures of 640 x 480 for the batch. Seeded: every run writes the same files.
// Usage: make_pictures FOLDER
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/photo.h"
#include "picture/bitmap.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/write_file.h"

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;

void SaveBytes(const std::vector<std::uint8_t>& bytes, const fs::path& path) {
  testing::WriteThrough(path, [&bytes](Destination& out) {
    out.Reserve(bytes.size());
    out.Write(bytes.data(), bytes.size());
  });
}

void SavePng(const TBitmap& picture, const fs::path& path) {
  testing::PngContent png;
  png.width = static_cast<std::uint32_t>(picture.Width());
  png.height = static_cast<std::uint32_t>(picture.Height());
  png.rows = bench::RgbRows(picture);
  SaveBytes(testing::EncodePng(png), path);
}

// Quality 90 with the colour at half resolution, as a camera writes a photo.
void SaveJpeg(const TBitmap& picture, const fs::path& path) {
  testing::JpegContent jpeg;
  jpeg.width = picture.Width();
  jpeg.height = picture.Height();
  jpeg.samples = bench::RgbRows(picture);
  jpeg.quality = 90;
  jpeg.chromaSubsampled = true;
  SaveBytes(testing::EncodeJpeg(jpeg), path);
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
      testing::SaveBmp(bench::MakeNoise(random, 640, 480), folder / "batch" / name);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
