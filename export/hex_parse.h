// Reading a hex data file back: the picture it describes, for `tarnwick-cli unhex`. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "codecs/byte_source.h"
#include "export/hex_file.h"
#include "picture/image_error.h"

namespace tarnwick::exporting {

// A text that is not a hex data file, or not a whole one. what() is "line N: <what is wrong>",
// N counted from 1, so that the user can find the place in an editor.
class EHexFileError : public std::runtime_error {
 public:
  EHexFileError(std::size_t line, const std::string& problem);
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// Reads the text of a hex data file of any of the three layouts back into what it describes:
// - source: the text of line 1 after "Hex file extracted from file: ";
// - picture: width x height pixels, top row first; 1 bpp with black for 0 and white for 1 (the
//   file holds no table), 4 bpp with the file's colour table (SystemPalette16 when the file says
//   "No color look-up-table in this bitmap file !"), or 24 bpp (each word's alpha byte is not kept);
// - colourTable: 4 bpp only, the file's entries, or nullopt for "No color look-up-table ...".
// For a file FormatHexFile wrote, FormatHexFile of the result gives the same text again.
//
// Every fixed line must be the writer's, word for word. Lines end with CR LF (as written) or LF;
// the last line end may be missing and empty lines may follow the last row. A row holds exactly
// the words of the width (1 bpp: ceil(W / 8) of 0xHH, 4 bpp: ceil(W / 2) of 0xHH, 24 bpp: W of
// 0xBBGGRRAA), hex digits in either case, separated by commas with optional spaces, and a row's
// last word holds 0 in the bits past the width. Width and height are 1 or more.
//
// Two bounds keep a reader's memory to what the picture can need: the header (lines 1 to the pixel
// line) ends within the first 64 KiB of the text, and the whole text is at most the header, twice
// the length the writer gives the rows (every word with ", ", each line ending in CR LF) and 64 KiB
// more (for other spacing and empty lines after the last row); a longer text is refused naming the
// height line.
//
// Throws EHexFileError for anything else. The picture is allocated only when the rows present
// match the height and its pixels fit in maxPixelBytes, so a lying header costs no memory.
HexData ParseHexFile(std::string_view text, std::uint64_t maxPixelBytes = kMaxPixelBytes);

// Reads the file in `file` (read by position) and parses it. The header is read and checked first:
// a picture past kMaxPixelBytes, or a file longer than ParseHexFile allows for its picture, is
// refused before the rest is read. Throws EImageError(StreamRead) when the file cannot be read, and
// EHexFileError as ParseHexFile does. (A file on disk by its path: files/hex_input.h.)
HexData ReadHexFile(ByteSource& file);

// The number of lines before the first row line in the hex data file of `data`: 10, and for a
// 4 bpp picture one more for each table entry or for the line that says there is no table.
std::size_t HexHeaderLineCount(const HexData& data);

}  // namespace tarnwick::exporting
