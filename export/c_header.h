// The hex data file's words as a C header that a firmware build includes directly. Qt-free.
#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codecs/byte_sink.h"
#include "export/display_layout.h"
#include "export/hex_file.h"
#include "codecs/pixel_rows.h"

namespace tarnwick::exporting {

// True when `name` is a C identifier: an ASCII letter or '_', then ASCII letters, digits and '_'.
bool IsCIdentifier(std::string_view name);

// Why `name` may not name a C header's arrays and macros, or nullopt when it may. A name must be a
// C identifier that does not begin or end with '_', hold "__", or, in upper case and followed by
// "_WIDTH", be a macro of <limits.h> or <stdint.h> (BOOL, CHAR, INT, SIZE, INT8, UINT_LEAST16,
// ...): the header's names would then meet the compiler's or the C library's own. The text follows
// the quoted name ("would define SIZE_WIDTH, a macro of <stdint.h>").
std::optional<std::string> CNameProblem(std::string_view name);

// The default name for a picture's arrays: its file name without the last extension, each byte
// other than an ASCII letter or digit as '_', and "image_" before a name that would begin with a
// digit or '_' (reserved at file scope), be empty or define a width macro as CNameProblem says.
// "logo-1bpp.bmp" gives "logo_1bpp", "size.bmp" "image_size". It may hold "__" ("caf\xC3\xA9.bmp"
// gives "caf__"), which FormatCHeader takes.
std::string CIdentifierOf(const std::filesystem::path& picture);

// What else a C header may be asked for.
struct CHeaderOptions {
  DisplayLayout layout = DisplayLayout::Rows;  // the pixels' layout; Rows: the hex data file's words
  bool paletteRgb565 = false;  // a 4 bpp colour table as 16 uint16_t RGB565 values, not ARGB words
  bool progmem = false;        // the arrays in AVR program memory (PROGMEM, defined empty elsewhere)
  unsigned paddingBit = 0;     // a 1 bpp picture's bits outside the picture (see Padding)
  // Whole: one header with `static const` arrays. Split in two for a project that includes the
  // header from several files: Declarations, the header with the constants and `extern`
  // declarations; Definitions, the source file with the one definition of each array, which
  // includes the header by `headerName` (its file name, without '"', '\\' or a line end).
  enum class Part { Whole, Declarations, Definitions };
  Part part = Part::Whole;
  std::string headerName;
};

// Writes the C header of the picture of `data` to `out`, C99, for the name NAME, announcing its
// exact size first and streaming it in large blocks; the caller commits `out`. The header holds:
// - a comment with the header lines of its hex data file (lines 1 to 10, and the colour table),
//   where "*/", "/*" and "??/" get a space inside so that no path can end or nest the comment;
// - the include guard NAME_H (in upper case) and #include <stdint.h>;
// - the macros NAME_WIDTH, NAME_HEIGHT (pixels) and NAME_ROW_WORDS (words a row), in upper case;
// - for 4 bpp with a colour table, `static const uint32_t NAME_palette[]`: its ARGB words;
// - `static const uint8_t NAME_pixels[]` (1 and 4 bpp) or `static const uint32_t` (24 bpp): the
//   hex data file's row words, as WriteHexFile writes them, one row a line.
// Throws, before writing anything, std::invalid_argument as WriteHexFile does; for a name that
// CNameProblem refuses, but for "__" or a last '_' (which every compiler takes, and CIdentifierOf
// may make); and for a picture without pixels (a C array cannot be empty). Then what `out` throws
// (a file: EImageError, "Cannot write file "<name>". <reason>").
// With options: the pixels in another layout (the comment then names the layout; pages add
// NAME_PAGES, and NAME_ROW_WORDS counts the values of a line; RGB565 values are uint16_t), the
// colour table as RGB565, PROGMEM. Throws std::invalid_argument also for a layout that cannot hold
// the picture.
void WriteCHeader(ByteSink& out, const HexData& data, std::string_view name, const CHeaderOptions& options = {});
// The same for a picture's rows (a file's, read as they are written), quoting `source`: the header
// of HexDataOf(the picture, source). Throws as above, and EImageError(StreamRead) when the rows
// cannot be read.
void WriteCHeader(ByteSink& out, const PixelRows& picture, const std::string& source, std::string_view name,
                  const CHeaderOptions& options = {});

// The frames of an animation (all of one size, format and colour table) as one header, written as
// WriteCHeader writes a picture's in a layout other than the hex data file's, with the comment
// naming the frames and:
// - NAME_FRAMES, the number of frames, before NAME_WIDTH;
// - the 4 bpp colour table in the rows layout once, as NAME_palette: the frames share it;
// - `uint32_t NAME_delays_ms[NAME_FRAMES]`: each frame's delay in milliseconds;
// - NAME_pixels[NAME_FRAMES][count], each frame's values in braces as NAME_pixels[count] holds a
//   picture's.
// Throws std::invalid_argument as WriteCHeader does, and for no frames, frames that differ in size
// or format, or another number of delays than frames; then what reading the rows and `out` throw.
void WriteCHeaderFrames(ByteSink& out, std::span<const PixelRows> frames, std::span<const std::uint32_t> delaysMs,
                        const std::string& source, std::string_view name, const CHeaderOptions& options = {});

// The bytes WriteCHeader writes, as a value. Throws std::invalid_argument as it does.
std::string FormatCHeader(const HexData& data, std::string_view name, const CHeaderOptions& options = {});

}  // namespace tarnwick::exporting
