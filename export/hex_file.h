// The hex data file: header, colour table and one line of 0x.. words per pixel row. Qt-free.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/conversions.h"
#include "image/bitmap.h"

namespace tarnwick::exporting {

// A file that cannot be created or written. what() names the file and the system's reason.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything one hex data file is made from.
struct HexData {
  std::string source;            // the text after "Hex file extracted from file: " (bytes as given)
  TBitmap picture;               // width, height and format decide the layout; its rows are written
  std::optional<TPaletteEntries> colourTable;  // 4 bpp only; nullopt: "No color look-up-table in this bitmap file !"
};

// True for the formats that have a hex layout (1, 4 and 24 bpp).
bool HasHexLayout(TPixelFormat format);

// The original picture: rows and (4 bpp) colour table of the picture itself, the table fetched
// with GetPaletteEntries (at most 255 entries).
HexData OriginalHexData(const TBitmap& original, std::string source);

// The converted picture. `result` is the sixteen-colour result when the converted picture is the
// one it was made with, nullptr otherwise: a 4 bpp picture then takes its rows from
// BitmapConverted4b and its table from LogicalPalette / PaletteEntryCount (the entry count kept
// within the record); any other converted picture is written like an original one. Throws
// std::invalid_argument when `result` holds no rows of the picture's size.
HexData ConvertedHexData(const TBitmap& converted, const SixteenColourResult* result, std::string source);

// The bytes of the file. The picture's format must have a hex layout; otherwise (or when its rows
// are not held in that layout) throws std::invalid_argument.
std::string FormatHexFile(const HexData& data);

// Creates (or empties) the file and writes it. Throws EInOutError when the file cannot be created
// (an existing file is then left untouched) or written to the end; the file is closed either way.
// A picture without a hex layout throws std::invalid_argument before any file is created.
void WriteHexFile(const std::filesystem::path& path, const HexData& data);

// Writes the same bytes to an open descriptor (a file, a pipe, standard output) in large blocks and
// leaves it open. `name` is what an error calls the destination. Throws EInOutError ("Cannot write
// file "<name>". <reason>") when a write fails, std::invalid_argument as FormatHexFile does.
void WriteHexData(int fd, const std::string& name, const HexData& data);

// The BMP export's name rule: the path unchanged when its last four characters are ".bmp" or
// ".BMP", otherwise the path + ".bmp".
std::string BmpExportName(const std::string& chosen);

}  // namespace tarnwick::exporting
