// PNG, JPEG and GIF files for tests, written by the same libraries the readers use (their
// encoders), so that every colour type, bit depth and odd layout can be made in code.
#pragma once

#include <cstdio>  // before jpeglib.h, which needs FILE

#include <gif_lib.h>
#include <jpeglib.h>
#include <spng.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::testing {

// A PNG picture as the file holds it: the header's fields, the packed rows (big-endian 16-bit
// samples, as in the file), and PLTE and tRNS when given.
struct PngContent {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  std::uint8_t bitDepth = 8;
  bool interlaced = false;
  std::vector<std::uint8_t> rows;  // height rows of ceil(width * channels * depth / 8) bytes
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> paletteAlpha;  // tRNS of a paletted picture
  std::optional<std::array<std::uint16_t, 3>> key;  // tRNS of grey (first value) or RGB
};

inline std::vector<std::uint8_t> EncodePng(const PngContent& content) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{content.width, content.height, content.bitDepth, content.colourType, 0, 0,
                 static_cast<std::uint8_t>(content.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
  int rc = spng_set_ihdr(ctx, &ihdr);
  if (!content.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(content.palette.size());
    for (std::size_t i = 0; i < content.palette.size(); ++i) {
      plte.entries[i] = {content.palette[i][0], content.palette[i][1], content.palette[i][2], 255};
    }
    if (rc == 0) rc = spng_set_plte(ctx, &plte);
  }
  if (!content.paletteAlpha.empty() || content.key) {
    spng_trns trns{};
    trns.n_type3_entries = static_cast<std::uint32_t>(content.paletteAlpha.size());
    for (std::size_t i = 0; i < content.paletteAlpha.size(); ++i) trns.type3_alpha[i] = content.paletteAlpha[i];
    if (content.key) {
      trns.gray = (*content.key)[0];
      trns.red = (*content.key)[0];
      trns.green = (*content.key)[1];
      trns.blue = (*content.key)[2];
    }
    if (rc == 0) rc = spng_set_trns(ctx, &trns);
  }
  if (rc == 0) rc = spng_encode_image(ctx, content.rows.data(), content.rows.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE);
  std::size_t length = 0;
  void* buffer = rc == 0 ? spng_get_png_buffer(ctx, &length, &rc) : nullptr;
  spng_ctx_free(ctx);
  if (buffer == nullptr) throw std::runtime_error(std::string("cannot encode the test PNG: ") + spng_strerror(rc));
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  std::free(buffer);
  return out;
}

// A JPEG picture: samples of `components` channels a pixel (1 grey, 3 RGB, 4 CMYK as stored),
// rows top first.
struct JpegContent {
  int width = 8;
  int height = 8;
  int components = 3;
  std::vector<std::uint8_t> samples;
  int quality = 100;
  bool progressive = false;
  bool chromaSubsampled = false;  // colour at half the resolution both ways, as cameras store it
  std::vector<jpeg_scan_info> scans;  // a scan script of its own, when not empty
};

inline std::vector<std::uint8_t> EncodeJpeg(const JpegContent& content) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &buffer, &length);
  cinfo.image_width = static_cast<JDIMENSION>(content.width);
  cinfo.image_height = static_cast<JDIMENSION>(content.height);
  cinfo.input_components = content.components;
  cinfo.in_color_space = content.components == 1 ? JCS_GRAYSCALE : content.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, content.quality, TRUE);
  if (content.components == 3 && !content.chromaSubsampled) {
    // No chroma subsampling: solid test colours come back within a step or two.
    for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (content.progressive) jpeg_simple_progression(&cinfo);
  if (!content.scans.empty()) {
    cinfo.scan_info = content.scans.data();
    cinfo.num_scans = static_cast<int>(content.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(content.width) * static_cast<std::size_t>(content.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPROW>(content.samples.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

// A GIF: its logical screen, colour tables, and a first image (then, optionally, more).
struct GifImage {
  int left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  std::vector<std::array<std::uint8_t, 3>> localColours;  // none when empty
  int transparent = -1;                                    // graphic control extension when >= 0
  std::vector<std::uint8_t> pixels;                        // height rows of width indices, top first
  int disposal = DISPOSAL_UNSPECIFIED;  // graphic control extension when not 0 ...
  int delay = 0;                        // ... or when not 0: hundredths of a second
};

struct GifContent {
  int width = 1, height = 1;
  std::vector<std::array<std::uint8_t, 3>> colours;  // the global table; none when empty
  std::vector<GifImage> images;
};

inline std::vector<std::uint8_t> EncodeGif(const GifContent& content) {
  std::vector<std::uint8_t> out;
  const auto write = [](GifFileType* gif, const GifByteType* bytes, int n) {
    auto* o = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    o->insert(o->end(), bytes, bytes + n);
    return n;
  };
  const auto colourMap = [](const std::vector<std::array<std::uint8_t, 3>>& colours) -> ColorMapObject* {
    if (colours.empty()) return nullptr;
    std::vector<GifColorType> entries;
    for (const auto& c : colours) entries.push_back({c[0], c[1], c[2]});
    return GifMakeMapObject(static_cast<int>(colours.size()), entries.data());
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write, &error);
  if (gif == nullptr) throw std::runtime_error("cannot encode the test GIF");
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = colourMap(content.colours);
  bool ok = EGifPutScreenDesc(gif, content.width, content.height, 8, 0, global) == GIF_OK;
  GifFreeMapObject(global);
  for (const GifImage& image : content.images) {
    if (image.transparent >= 0 || image.disposal != DISPOSAL_UNSPECIFIED || image.delay != 0) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = image.disposal;
      gcb.DelayTime = image.delay;
      gcb.TransparentColor = image.transparent;
      GifByteType extension[4];
      const std::size_t n = EGifGCBToExtension(&gcb, extension);
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), extension) == GIF_OK;
    }
    ColorMapObject* local = colourMap(image.localColours);
    ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, local) == GIF_OK;
    GifFreeMapObject(local);
    // An interlaced image's lines go out in the order of its four passes.
    std::vector<int> order;
    if (image.interlaced) {
      for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = first; y < image.height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < image.height; ++y) order.push_back(y);
    }
    for (const int y : order) {
      auto* line = const_cast<GifPixelType*>(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
      ok = ok && EGifPutLine(gif, line, image.width) == GIF_OK;
    }
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) throw std::runtime_error("cannot encode the test GIF");
  return out;
}

}  // namespace tarnwick::testing
