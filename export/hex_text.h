// The pieces of the hex data file's text, for the writers that quote them: the hex data file
// itself and the C header, which so cannot drift apart. Internal to the export layer.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "codecs/byte_sink.h"
#include "export/hex_data.h"
#include "export/hex_layout.h"
#include "picture/bitmap.h"

namespace tarnwick::exporting::hex {

// The layout of the picture, checked against how its rows are held so that no row is read past
// its end. Throws std::invalid_argument for a picture without one.
const Layout& CheckedLayout(const TBitmap& picture);
const Layout& CheckedLayout(TPixelFormat format, int bitsPerPixel);

// Lines 1 to 10, with the colour table of a 4 bpp file, each ending with kLineEnd.
std::string HeaderText(const HexData& data, const Layout& layout);
// The same for a picture of width x height described by its parts.
std::string HeaderText(std::string_view source, int width, int height,
                       const std::optional<TPaletteEntries>& colourTable, const Layout& layout);

// Words in a row line of a picture `width` pixels wide; none for a width of 0.
inline std::size_t RowWords(int width, const Layout& layout) {
  return WordsPerRow(layout, static_cast<std::size_t>(std::max(width, 0)));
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

// Puts the words of row `y`, each followed by ", ", as the hex data file's row line holds them.
// The last word is put whole into the sink's current window, so that the ", " after it can be
// taken back by moving `pos`. Nothing is put for a picture 0 pixels wide.
void PutRowWords(TextSink& sink, const TBitmap& picture, const Layout& layout, int y);
// The same for a row given by its bytes, of a picture `width` pixels wide.
void PutRowWords(TextSink& sink, const std::uint8_t* row, int width, const Layout& layout);

}  // namespace tarnwick::exporting::hex
