// The smoke program of the core in WebAssembly: a picture's bytes in, decoded from memory
// (DecodePicture over a MemorySource), converted, and written as the hex data file and the C header
// to memory (MemorySink), with no file system. Its outputs are compared with tarnwick-cli's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codecs/byte_sink.h"
#include "codecs/byte_source.h"
#include "codecs/picture_file.h"
#include "codecs/pixel_rows.h"
#include "convert/conversions.h"
#include "export/c_header.h"
#include "export/hex_file.h"
#include "picture/bitmap.h"

#include <jpeglib.h>

namespace {

using namespace tarnwick;

// The last run's outputs, read by the caller before the next run: the hex data file, the C header,
// the error's text.
std::string outputs[3];

// A job: "original" (the picture as loaded), or a conversion ("mono", "16"), each optionally
// followed by ":" and a dither ("floyd-steinberg", "atkinson", "ordered") or, for "16",
// "median-cut".
struct Job {
  std::optional<Conversion> conversion;
  ConversionOptions options;
};

Job JobOf(std::string_view text) {
  Job job;
  const std::size_t colon = text.find(':');
  const std::string_view what = text.substr(0, colon);
  const std::string_view how = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (what == "mono") job.conversion = Conversion::Monochrome;
  else if (what == "16") job.conversion = Conversion::SixteenColors;
  else if (what != "original") throw std::invalid_argument("unknown job " + std::string(text));
  if (how == "floyd-steinberg") job.options.dither = Dither::FloydSteinberg;
  else if (how == "atkinson") job.options.dither = Dither::Atkinson;
  else if (how == "ordered") job.options.dither = Dither::Ordered;
  else if (how == "median-cut") job.options.palette = PaletteMethod::MedianCut;
  else if (!how.empty()) throw std::invalid_argument("unknown option " + std::string(how));
  return job;
}

}  // namespace

extern "C" {

// Runs `job` on the picture of `size` bytes at `picture`, quoting `source` (the name the CLI was
// given) in the outputs it writes: the hex data file when bit 0 of `write` is set, the C header
// when bit 1 is. 0: the outputs are there; 1: failed, output 2 holds the error's text.
int tarnwick_smoke_run(const std::uint8_t* picture, std::size_t size, const char* source, const char* job,
                       int write) {
  for (std::string& output : outputs) output.clear();
  try {
    const Job what = JobOf(job);
    MemorySource file(std::span<const std::uint8_t>(picture, size));
    TBitmap result = DecodePicture(file);
    if (what.conversion) result = RunConversion(*what.conversion, PixelRows(result), what.options);
    if (write & 1) {
      MemorySink hex;
      exporting::WriteHexFile(hex, PixelRows(result), source);
      outputs[0] = std::move(hex.Bytes());
    }
    if (write & 2) {
      MemorySink header;
      exporting::WriteCHeader(header, PixelRows(result), source, exporting::CIdentifierOf(source));
      outputs[1] = std::move(header.Bytes());
    }
    return 0;
  } catch (const std::exception& e) {
    outputs[2] = e.what();
    return 1;
  }
}

// A test picture: the `width` x `height` RGB pixels at `rgb` as a JPEG of `quality` (4:2:0, as
// libjpeg makes it by default; progressive when asked), in output 0. The comparison needs JPEGs
// larger than the seeds, and node has no encoder: the wasm libjpeg encodes, and both sides decode
// the same file.
void tarnwick_smoke_encode_jpeg(const std::uint8_t* rgb, int width, int height, int quality, int progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);  // a fault here ends the test program, as libjpeg's default does
  jpeg_create_compress(&cinfo);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &bytes, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t{cinfo.next_scanline} * 3 * static_cast<std::size_t>(width));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  outputs[0].assign(reinterpret_cast<const char*>(bytes), size);
  std::free(bytes);
}

const char* tarnwick_smoke_output(int which) { return outputs[which].data(); }
std::size_t tarnwick_smoke_output_size(int which) { return outputs[which].size(); }

}
