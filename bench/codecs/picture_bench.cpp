// Decoding a 12-megapixel photo-like picture (4000 x 3000) from PNG and JPEG files in memory, each
// beside its library decoding alone into a plain buffer (libspng to RGB, libjpeg to RGB): the
// ratio is what our reader adds (the bitmap's rows, the swap to BGR, the checks).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/photo.h"
#include "codecs/picture_file.h"
#include "tests/support/picture_encoders.h"

namespace tarnwick::bench {
namespace {

using testing::EncodeJpeg;
using testing::EncodePng;

struct Files {
  std::vector<std::uint8_t> png;
  std::vector<std::uint8_t> jpeg;
};

const Files& PhotoFiles() {
  static const Files files = [] {
    const TBitmap photo = MakePhoto(4000, 3000);
    testing::PngContent png;
    png.width = 4000;
    png.height = 3000;
    testing::JpegContent jpeg;
    jpeg.width = 4000;
    jpeg.height = 3000;
    jpeg.quality = 90;
    png.rows = jpeg.samples = bench::RgbRows(photo);
    return Files{EncodePng(png), EncodeJpeg(jpeg)};
  }();
  return files;
}

void BM_DecodePng(benchmark::State& state) {
  const Files& files = PhotoFiles();
  for (auto _ : state) {
    TBitmap picture = DecodePng(files.png);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: libspng alone, the whole picture to RGB in one call.
void BM_LibspngAlone(benchmark::State& state) {
  const Files& files = PhotoFiles();
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, files.png.data(), files.png.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
    auto* out = static_cast<std::uint8_t*>(std::malloc(size));
    spng_decode_image(ctx, out, size, SPNG_FMT_RGB8, 0);
    benchmark::DoNotOptimize(out);
    std::free(out);
    spng_ctx_free(ctx);
  }
}
BENCHMARK(BM_LibspngAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeJpeg(benchmark::State& state) {
  const Files& files = PhotoFiles();
  for (auto _ : state) {
    TBitmap picture = DecodeJpeg(files.jpeg);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: libjpeg alone, from memory to RGB rows of one buffer.
void BM_LibjpegAlone(benchmark::State& state) {
  const Files& files = PhotoFiles();
  for (auto _ : state) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, files.jpeg.data(), static_cast<unsigned long>(files.jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t{cinfo.output_width} * 3;
    auto* out = static_cast<std::uint8_t*>(std::malloc(stride * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out + cinfo.output_scanline * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarnwick::bench

BENCHMARK_MAIN();
