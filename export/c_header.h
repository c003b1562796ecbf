// The hex data file's words as a C header that a firmware build includes directly. Qt-free.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "export/hex_file.h"
#include "image/destination.h"

namespace tarnwick::exporting {

// True when `name` is a C identifier: an ASCII letter or '_', then ASCII letters, digits and '_'.
bool IsCIdentifier(std::string_view name);

// The default name for a picture's arrays: its file name without the last extension, each byte
// other than an ASCII letter or digit as '_', and "image_" before a name that would begin with a
// digit or '_' (reserved at file scope) or be empty. "logo-1bpp.bmp" gives "logo_1bpp".
std::string CIdentifierOf(const std::filesystem::path& picture);

// The C header of the picture of `data`, C99, for the name NAME:
// - a comment with the header lines of its hex data file (lines 1 to 10, and the colour table),
//   where "*/", "/*" and "??/" get a space inside so that no path can end or nest the comment;
// - the include guard NAME_H (in upper case) and #include <stdint.h>;
// - the macros NAME_WIDTH, NAME_HEIGHT (pixels) and NAME_ROW_WORDS (words a row), in upper case;
// - for 4 bpp with a colour table, `static const uint32_t NAME_palette[]`: its ARGB words;
// - `static const uint8_t NAME_pixels[]` (1 and 4 bpp) or `static const uint32_t` (24 bpp): the
//   hex data file's row words, as FormatHexFile writes them, one row a line.
// Throws std::invalid_argument as FormatHexFile does, for a name that is not a C identifier, and
// for a picture without pixels (a C array cannot be empty).
std::string FormatCHeader(const HexData& data, std::string_view name);

// Writes the header to `out`; the caller commits it. Throws what `out` throws (EImageError:
// "Cannot write file "<name>". <reason>"), and std::invalid_argument as FormatCHeader does, before
// writing anything.
void WriteCHeader(Destination& out, const HexData& data, std::string_view name);

}  // namespace tarnwick::exporting
