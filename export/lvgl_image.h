// LVGL's images of a laid-out picture: the C file of its pixel array and descriptor, which LVGL
// compiles as it is, and its binary image file, for images loaded from a file system. Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/byte_sink.h"
#include "export/display_layout.h"

namespace tarnwick::exporting {

// The LVGL major version an image is written for: their headers and colour formats differ.
enum class LvglVersion { V8, V9 };

// What LVGL is told of the image: the colour format of the layout (LVGL 8: LV_IMG_CF_..., LVGL 9:
// LV_COLOR_FORMAT_...), and the data, which for the indexed formats begins with the palette.
//   rows of a 1 bpp picture    I1 (LV_IMG_CF_INDEXED_1BIT), 2 palette entries
//   rows of a 4 bpp picture    I4 (LV_IMG_CF_INDEXED_4BIT), 16 palette entries
//   rgb565                     RGB565 (LV_IMG_CF_TRUE_COLOR, LV_COLOR_DEPTH 16)
//   rgb565-swapped             RGB565_SWAPPED (LV_IMG_CF_TRUE_COLOR under LV_COLOR_16_SWAP 1)
//   grey8                      L8 (LVGL 9 only)
struct LvglImage {
  unsigned colourFormat = 0;           // the value of the header's cf
  std::string_view colourFormatName;   // its name in LVGL's headers
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;            // bytes a row, palette left out
  // The palette as LVGL keeps it: an lv_color32_t an entry, the bytes blue, green, red, alpha
  // (ARGB8888 little-endian), alpha 0xFF; every entry of the format, black past the table's end.
  std::vector<std::uint8_t> palette;
  std::uint32_t dataSize = 0;          // palette and rows: the descriptor's data_size
};

// Why LVGL `version` holds no image of a picture of `format`, width x height, in `layout`, or
// nullopt: a layout it has no colour format for, a size its header cannot hold (LVGL 8: 11 bits,
// up to 2047; LVGL 9: 16 bits, the stride too).
std::optional<std::string> LvglProblem(DisplayLayout layout, TPixelFormat format, int width, int height,
                                       LvglVersion version);

// The image's header fields. Throws std::invalid_argument with LvglProblem's text.
LvglImage LvglImageOf(const LaidOutPicture& picture, LvglVersion version);

// Writes the C file of the image to `out`, C99: it includes lvgl.h as LVGL's own image files do
// ("lvgl.h" when the build finds it, else "lvgl/lvgl.h"), defines `static const uint8_t
// NAME_map[]` (the palette, then the rows) and the descriptor `const lv_img_dsc_t NAME` (8) or
// `const lv_image_dsc_t NAME` (9), which other files declare with LV_IMG_DECLARE /
// LV_IMAGE_DECLARE. Announces its exact size first; the caller commits `out`. Throws
// std::invalid_argument for a name that is not a C identifier and as LvglImageOf, before writing;
// then what reading the rows and `out` throw.
void WriteLvglC(ByteSink& out, const LaidOutPicture& picture, std::string_view source, std::string_view name,
                LvglVersion version);

// Writes LVGL's binary image file: the header (LVGL 8: the 4 bytes of lv_img_header_t; LVGL 9: the
// 12 of lv_image_header_t, magic 0x19), little-endian as LVGL reads it, then the data of the C
// file. Throws as WriteLvglC.
void WriteLvglBinary(ByteSink& out, const LaidOutPicture& picture, LvglVersion version);

}  // namespace tarnwick::exporting
