// What a hex save writes, as the window and tarnwick-cli choose it. Qt-free.
#pragma once

#include <string>

#include "export/display_layout.h"
#include "export/lvgl_image.h"

namespace tarnwick {

// What a hex save writes: the hex data file, or (tarnwick-cli --format c) the same picture as a
// C header whose names start with `cName`, a C identifier, or (--format bin) the raw bytes of its
// layout; in a display layout, with the meaning of a 1 bit chosen.
struct HexOutput {
  // LvglC, LvglBinary: LVGL's image descriptor in a C file, LVGL's binary image file.
  enum class Format { HexFile, CHeader, Binary, LvglC, LvglBinary };
  Format format = Format::HexFile;
  std::string cName;
  exporting::DisplayLayout layout = exporting::DisplayLayout::Rows;  // only Rows in a hex data file
  exporting::OneIs oneIs = exporting::OneIs::Stored;                  // 1 bpp pictures
  exporting::Padding padding = exporting::Padding::Zeros;             // 1 bpp: the bits outside the picture
  GreyRule grey = GreyRule::Average;                                  // the grey4 and grey8 layouts' grey level
  bool paletteRgb565 = false;                                         // C header: the 4 bpp table
  bool progmem = false;                                               // C header: AVR program memory
  bool split = false;  // C header: declarations in the header, the definitions in a .c file beside it
  exporting::LvglVersion lvgl = exporting::LvglVersion::V9;  // the LVGL formats' version

  // The hex data file of the rows with their bits as stored: what SaveRowsHex writes.
  bool IsStoredRowsHexFile() const {
    return format == Format::HexFile && layout == exporting::DisplayLayout::Rows && oneIs == exporting::OneIs::Stored;
  }
};

}  // namespace tarnwick
