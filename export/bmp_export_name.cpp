#include "export/hex_file.h"

namespace tarnwick::exporting {

// Compared byte for byte and case-sensitively: ".Bmp" is not taken as the extension. A UTF-8 path
// ends in the ASCII ".bmp" exactly when its last four characters are ".bmp".
std::string BmpExportName(const std::string& chosen) {
  if (chosen.ends_with(".bmp") || chosen.ends_with(".BMP")) return chosen;
  return chosen + ".bmp";
}

}  // namespace tarnwick::exporting
