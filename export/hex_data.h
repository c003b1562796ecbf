// What one hex data file is made from: the picture, its source line and its colour table. Qt-free.
#pragma once

#include <optional>
#include <string>

#include "picture/bitmap.h"
#include "picture/palette.h"

namespace tarnwick::exporting {

// Everything one hex data file is made from.
struct HexData {
  std::string source;            // the text after "Hex file extracted from file: " (bytes as given)
  TBitmap picture;               // width, height and format decide the layout; its rows are written
  std::optional<TPaletteEntries> colourTable;  // 4 bpp only; nullopt: "No color look-up-table in this bitmap file !"
};

}  // namespace tarnwick::exporting
