// The hex data file: header, colour table and one line of 0x.. words per pixel row. Qt-free.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/byte_sink.h"
#include "codecs/pixel_rows.h"
#include "export/hex_data.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"

namespace tarnwick::exporting {

// True for the formats that have a hex layout (1, 4 and 24 bpp).
bool HasHexLayout(TPixelFormat format);

// A picture as a hex data file: its rows and (4 bpp) its colour table (its first 255 entries at
// most). The converted sixteen-colour picture carries its table itself, so the original and the
// converted picture are written alike.
HexData HexDataOf(const TBitmap& picture, std::string source);

// Writes the file to `out`, announcing its exact size first, in large blocks; the caller commits
// `out`. Throws std::invalid_argument before writing anything when the picture's format has no hex
// layout or its rows are not held in that layout, and what `out` throws (a file:
// EImageError, "Cannot write file "<name>". <reason>").
void WriteHexFile(ByteSink& out, const HexData& data);

// The same writer for a picture's rows (a file's, read as they are written: see OpenBmpPixelRows),
// quoting `source`: the bytes WriteHexFile writes for HexDataOf(the picture loaded, source), with
// no copy of the picture held. Throws as WriteHexFile does, and EImageError(StreamRead) when the
// rows cannot be read.
void WriteHexFile(ByteSink& out, const PixelRows& picture, const std::string& source);

// The bytes of the file, as WriteHexFile writes them. Throws std::invalid_argument as it does.
std::string FormatHexFile(const HexData& data);

// The BMP export's name rule: the path unchanged when its last four characters are ".bmp" or
// ".BMP", otherwise the path + ".bmp".
std::string BmpExportName(const std::string& chosen);

}  // namespace tarnwick::exporting
