// The pieces of the hex data file's text, for the writers that quote them: the hex data file
// itself and the C header, which so cannot drift apart. Internal to the export layer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "codecs/byte_sink.h"
#include "codecs/pixel_rows.h"
#include "export/display_layout.h"
#include "export/hex_data.h"
#include "export/hex_layout.h"
#include "picture/bitmap.h"

namespace tarnwick::exporting::hex {

// The upper-case hex digits, and the two of every byte value (one lookup a byte instead of
// formatting calls): every digit the writers put comes from here.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
// The value of a hex digit, either case, or -1 for any other character: the one reading of a
// digit, for the hex data file's reader and the command line's colours.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
using HexPair = std::array<char, 2>;
inline constexpr std::array<HexPair, 256> kHexPairs = [] {
  std::array<HexPair, 256> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kHexDigits[i >> 4], kHexDigits[i & 15]};
  return pairs;
}();

// The layout of the picture, checked against how its rows are held so that no row is read past
// its end. Throws std::invalid_argument for a picture without one.
const Layout& CheckedLayout(const PixelRows& picture);

// The colour table a hex data file of the picture holds: a 4 bpp picture's own (its first 255
// entries at most); nullopt for other pictures and for one without a table.
std::optional<TPaletteEntries> OwnColourTable(const PixelRows& picture);

// Lines 1 to 10 of the file of a picture of width x height, with the colour table of a 4 bpp
// file, each ending with kLineEnd.
std::string HeaderText(std::string_view source, int width, int height,
                       const std::optional<TPaletteEntries>& colourTable, const Layout& layout);

// Words in a row line of a picture `width` pixels wide; none for a width of 0.
inline std::size_t RowWords(int width, const Layout& layout) {
  return WordsPerRow(layout, static_cast<std::size_t>(std::max(width, 0)));
}

// Appends text to a C /* */ comment. A '/' after '*' or "??" (a trigraph for a backslash, which
// C99 reads even in comments) and a '*' after '/' get a space between them: a path could otherwise
// end the comment, or make -Wall complain.
inline void AppendCommentText(std::string& out, std::string_view text) {
  for (const char c : text) {
    const bool closes = c == '/' && (out.ends_with('*') || out.ends_with("??"));
    const bool opens = c == '*' && out.ends_with('/');
    if (closes || opens) out += ' ';
    out += c;
  }
}

// The eight upper-case digits of a colour table entry's word, "FFRRGGBB" (opaque ARGB).
std::string EntryDigits(const tagPALETTEENTRY& entry);

// Where the text goes: a window [pos, end) that is written into directly; Drain() hands its text
// to the destination in blocks of 1 MiB (few system calls, and a buffer that stays in the cache)
// and opens a fresh window.
class TextSink {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  explicit TextSink(ByteSink& out) : out_(out), block_(new char[kBlockSize]) {
    pos = block_.get();
    end = block_.get() + kBlockSize;
  }
  void Drain() {
    out_.Write(block_.get(), static_cast<std::size_t>(pos - block_.get()));
    pos = block_.get();
  }

  std::size_t Room() const { return static_cast<std::size_t>(end - pos); }
  void Put(std::string_view text) {
    while (!text.empty()) {
      if (pos == end) Drain();
      const std::size_t n = std::min(text.size(), Room());
      std::memcpy(pos, text.data(), n);
      pos += n;
      text.remove_prefix(n);
    }
  }

  char* pos = nullptr;
  char* end = nullptr;

 private:
  ByteSink& out_;
  std::unique_ptr<char[]> block_;
};

// Puts `count` values of `valueBytes` bytes (1, 2 or 4), laid out as a LaidOutPicture lays out a
// line (each value's low byte first), each as "0x", its upper-case digits and ", ": the words of a
// row line of the hex data file and of a line of a C header's array. Every value is put whole into
// the sink's window, so that the ", " after the last one can be taken back by moving `pos`.
void PutValues(TextSink& sink, const std::uint8_t* values, std::size_t count, std::size_t valueBytes);

// Puts every line of `picture` as text: `start`, the line's values as PutValues puts them, and
// `end`, with the ", " after the line's last value cut to its first `keptAfterLine` characters,
// and after the picture's last value to none. A line without values is `start` and `end`. The rows
// are read as the lines come to them, into one line's buffer. Throws what reading the rows throws.
void PutLines(TextSink& sink, const LaidOutPicture& picture, std::string_view start, std::size_t keptAfterLine,
              std::string_view end);

}  // namespace tarnwick::exporting::hex
