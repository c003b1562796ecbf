#include "export/hex_file.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "codecs/byte_sink.h"
#include "export/display_layout.h"
#include "export/hex_layout.h"
#include "export/hex_text.h"

namespace tarnwick::exporting {

namespace {

using hex::CheckedLayout;
using hex::HeaderText;
using hex::kLineEnd;
using hex::kNoTableInFile;
using hex::kSeparatorLine;
using hex::Layout;
using hex::LayoutOf;
using hex::TextSink;

std::size_t WordsPerRow(int width, const Layout& layout) {
  return hex::WordsPerRow(layout, static_cast<std::size_t>(std::max(width, 0)));
}

void AppendHexByte(std::string& text, std::uint8_t value) { text.append(hex::kHexPairs[value].data(), 2); }

}  // namespace

namespace hex {

const Layout& CheckedLayout(const PixelRows& picture) {
  if (LayoutOf(picture.PixelFormat()) == nullptr)
    throw std::invalid_argument("The picture's pixel format has no hex data layout");
  const std::optional<Depth> depth = HeldDepth(picture);
  if (!depth) throw std::invalid_argument("The picture's rows are not held in the layout of its pixel format");
  return LayoutOf(*depth);
}

std::optional<TPaletteEntries> OwnColourTable(const PixelRows& picture) {
  if (picture.PixelFormat() != pf4bit) return std::nullopt;
  const HPALETTE palette = picture.Palette();
  if (palette == nullptr) return std::nullopt;
  // A hex data file holds at most 255 entries of a table.
  const std::span<const tagPALETTEENTRY> entries = Palette(palette).First(255);
  return TPaletteEntries(entries.begin(), entries.end());
}

std::string EntryDigits(const tagPALETTEENTRY& entry) {
  std::string digits = "FF";  // alpha is always opaque; peFlags is not written
  AppendHexByte(digits, entry.peRed);
  AppendHexByte(digits, entry.peGreen);
  AppendHexByte(digits, entry.peBlue);
  return digits;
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

}  // namespace hex

namespace {

// The size of the row lines: every word with its ", " and every line end, less the ", " of the
// file's last word.
std::uint64_t RowLinesSize(int width, int height, const Layout& layout) {
  const auto rows = static_cast<std::uint64_t>(std::max(height, 0));
  const std::uint64_t words = WordsPerRow(width, layout);
  const std::uint64_t size = rows * (words * layout.wordChars() + kLineEnd.size());
  return words > 0 && rows > 0 ? size - 2 : size;
}

// The whole file of `picture`, quoting `source`, with `colourTable`: its header, then the line of
// every row, the rows laid out as the C header and the binary file lay them out.
void EmitHexFile(ByteSink& out, std::string_view source, const PixelRows& picture,
                 const std::optional<TPaletteEntries>& colourTable) {
  const Layout& layout = CheckedLayout(picture);
  const std::string header = HeaderText(source, picture.Width(), picture.Height(), colourTable, layout);
  const LaidOutPicture laid(picture, DisplayLayout::Rows);
  out.Reserve(header.size() + RowLinesSize(picture.Width(), picture.Height(), layout));
  TextSink sink(out);
  sink.Put(header);
  // Every word of a row line, its last one too, takes its ", ", but for the file's last word.
  hex::PutLines(sink, laid, "", 2, kLineEnd);
  sink.Drain();
}

}  // namespace

bool HasHexLayout(TPixelFormat format) { return LayoutOf(format) != nullptr; }

HexData HexDataOf(const TBitmap& picture, std::string source) {
  return HexData{std::move(source), picture, hex::OwnColourTable(picture)};
}

void WriteHexFile(ByteSink& out, const HexData& data) {
  EmitHexFile(out, data.source, data.picture, data.colourTable);
}

void WriteHexFile(ByteSink& out, const PixelRows& picture, const std::string& source) {
  EmitHexFile(out, source, picture, hex::OwnColourTable(picture));
}

std::string FormatHexFile(const HexData& data) {
  return WrittenToString([&data](ByteSink& out) { WriteHexFile(out, data); });
}

}  // namespace tarnwick::exporting
