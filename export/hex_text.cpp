// The pieces of the hex data file's text that its writers share: the header lines and the row words.
#include "export/hex_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarnwick::exporting::hex {

namespace {

// The bits of a row's last byte that hold pixels; the others are written as 0 whatever the row
// holds there.
std::uint8_t LastByteMask(int width, const Layout& layout) {
  const unsigned used = static_cast<unsigned>(std::max(width, 0)) * layout.bitsPerPixel % 8;
  return used == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - used));
}

using HexPair = std::array<char, 2>;

// The two upper-case digits of every byte value: one lookup per byte instead of formatting calls.
constexpr std::array<HexPair, 256> kHexPairs = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<HexPair, 256> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {digits[i >> 4], digits[i & 15]};
  return pairs;
}();

void AppendHexByte(std::string& text, std::uint8_t value) { text.append(kHexPairs[value].data(), 2); }

// Byte words "0xHH, " straight from the packed row.
char* PutByteWords(char* out, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, out += 6) {
    std::memcpy(out, "0x", 2);
    std::memcpy(out + 2, kHexPairs[bytes[i]].data(), 2);
    std::memcpy(out + 4, ", ", 2);
  }
  return out;
}

// Pixel words "0xBBGGRRFF, ": the row's blue, green and red bytes, then the opaque alpha.
char* PutPixelWords(char* out, const std::uint8_t* bgr, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, bgr += 3, out += 12) {
    std::memcpy(out, "0x", 2);
    std::memcpy(out + 2, kHexPairs[bgr[0]].data(), 2);
    std::memcpy(out + 4, kHexPairs[bgr[1]].data(), 2);
    std::memcpy(out + 6, kHexPairs[bgr[2]].data(), 2);
    std::memcpy(out + 8, "FF, ", 4);
  }
  return out;
}

}  // namespace

const Layout& CheckedLayout(TPixelFormat format, int bitsPerPixel) {
  const Layout* layout = LayoutOf(format);
  if (layout == nullptr) throw std::invalid_argument("The picture's pixel format has no hex data layout");
  if (bitsPerPixel != layout->bitsPerPixel) {
    throw std::invalid_argument("The picture's rows are not held in the layout of its pixel format");
  }
  return *layout;
}

const Layout& CheckedLayout(const TBitmap& picture) {
  return CheckedLayout(picture.PixelFormat(), picture.BitsPerPixel());
}

std::string EntryDigits(const tagPALETTEENTRY& entry) {
  std::string digits = "FF";  // alpha is always opaque; peFlags is not written
  AppendHexByte(digits, entry.peRed);
  AppendHexByte(digits, entry.peGreen);
  AppendHexByte(digits, entry.peBlue);
  return digits;
}

std::string HeaderText(const HexData& data, const Layout& layout) {
  return HeaderText(data.source, data.picture.Width(), data.picture.Height(), data.colourTable, layout);
}

std::string HeaderText(std::string_view source, int width, int height,
                       const std::optional<TPaletteEntries>& colourTable, const Layout& layout) {
  std::string text;
  const auto line = [&text](std::string_view content) {
    text += content;
    text += kLineEnd;
  };
  text += hex::kSourcePrefix;
  // A control character in a path would break the header's lines.
  text += hex::PrintableText(source);
  text += kLineEnd;
  line(layout.encoding);
  line(layout.words);
  line(kSeparatorLine);
  const auto numberLine = [&line](const std::string_view (&parts)[2], int number) {
    line(std::string(parts[0]) + std::to_string(number) + std::string(parts[1]));
  };
  numberLine(hex::kWidthLine, width);
  numberLine(hex::kHeightLine, height);
  line(kSeparatorLine);
  line(layout.table);
  if (layout.bitsPerPixel == 4) {
    if (!colourTable) {
      line(kNoTableInFile);
    } else {
      for (std::size_t i = 0; i < colourTable->size(); ++i) {
        const tagPALETTEENTRY& entry = (*colourTable)[i];
        text += hex::kEntryLine[0];
        text += std::to_string(i);
        text += hex::kEntryLine[1];
        text += EntryDigits(entry);
        text += kLineEnd;
      }
    }
  }
  line(kSeparatorLine);
  line(layout.pixels);
  return text;
}

void PutRowWords(TextSink& sink, const TBitmap& picture, const Layout& layout, int y) {
  // A picture 0 pixels wide has no row to read: its row lines are empty.
  if (RowWords(picture.Width(), layout) == 0) return;
  PutRowWords(sink, picture.ScanLine(y), picture.Width(), layout);
}

void PutRowWords(TextSink& sink, const std::uint8_t* row, int width, const Layout& layout) {
  const std::size_t words = RowWords(width, layout);
  if (words == 0) return;
  const std::uint8_t lastMask = LastByteMask(width, layout);
  // The last word of a row whose last byte is not full is put on its own, masked.
  const std::size_t bulk = lastMask == 0xFF ? words : words - 1;
  for (std::size_t x = 0; x < bulk;) {
    if (sink.Room() < layout.wordChars()) sink.Drain();
    const std::size_t count = std::min(bulk - x, sink.Room() / layout.wordChars());
    sink.pos = layout.bitsPerPixel == 24 ? PutPixelWords(sink.pos, row + 3 * x, count)
                                         : PutByteWords(sink.pos, row + x, count);
    x += count;
  }
  if (bulk < words) {
    if (sink.Room() < layout.wordChars()) sink.Drain();
    const std::uint8_t last = row[bulk] & lastMask;
    sink.pos = PutByteWords(sink.pos, &last, 1);
  }
}

}  // namespace tarnwick::exporting::hex
