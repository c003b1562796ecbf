#include "export/hex_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "codecs/byte_sink.h"
#include "export/hex_layout.h"
#include "export/hex_text.h"

namespace tarnwick::exporting {

namespace {

using hex::CheckedLayout;
using hex::HeaderText;
using hex::kLineEnd;
using hex::Layout;
using hex::LayoutOf;
using hex::TextSink;

// The size of the row lines: every word with its ", " and every line end, less the ", " of the
// file's last word.
std::uint64_t RowLinesSize(int width, int height, const Layout& layout) {
  const auto rows = static_cast<std::uint64_t>(std::max(height, 0));
  const std::uint64_t words = hex::RowWords(width, layout);
  const std::uint64_t size = rows * (words * layout.wordChars() + kLineEnd.size());
  return words > 0 && rows > 0 ? size - 2 : size;
}

// The whole file: its header, then the line of every row that rowOf(y) gives, through `out`.
template <typename RowOf>
void EmitHexFile(ByteSink& out, const Layout& layout, std::string_view header, int width, int height, RowOf&& rowOf) {
  out.Reserve(header.size() + RowLinesSize(width, height, layout));
  TextSink sink(out);
  sink.Put(header);
  const std::size_t words = hex::RowWords(width, layout);
  for (int y = 0; y < height; ++y) {
    hex::PutRowWords(sink, rowOf(y), width, layout);
    // The file's last word takes no ", ". It was put just now, so it is still in the window.
    if (words > 0 && y == height - 1) sink.pos -= 2;
    sink.Put(kLineEnd);
  }
  sink.Drain();
}

std::optional<TPaletteEntries> OwnColourTable(TPixelFormat format, HPALETTE palette) {
  if (format != pf4bit) return std::nullopt;
  if (palette == nullptr) return std::nullopt;
  TMaxLogPalette LogicalPalette4bpp{};
  const unsigned Palette4bppCount = GetPaletteEntries(palette, 0, 255, LogicalPalette4bpp.palPalEntry.data());
  return TPaletteEntries(LogicalPalette4bpp.palPalEntry.begin(),
                         LogicalPalette4bpp.palPalEntry.begin() + Palette4bppCount);
}

}  // namespace

bool HasHexLayout(TPixelFormat format) { return LayoutOf(format) != nullptr; }

HexData HexDataOf(const TBitmap& picture, std::string source) {
  return HexData{std::move(source), picture, OwnColourTable(picture.PixelFormat(), picture.Palette())};
}

void WriteHexFile(ByteSink& out, const HexData& data) {
  const TBitmap& picture = data.picture;
  const Layout& layout = CheckedLayout(picture);
  // A picture 0 pixels wide has no row to read.
  const bool rows = hex::RowWords(picture.Width(), layout) > 0;
  EmitHexFile(out, layout, HeaderText(data, layout), picture.Width(), picture.Height(),
              [&](int y) { return rows ? picture.ScanLine(y) : nullptr; });
}

void WriteHexFile(ByteSink& out, const PixelRows& picture, const std::string& source) {
  const Layout& layout = hex::CheckedLayout(picture.PixelFormat(), picture.BitsPerPixel());
  const std::string header = HeaderText(source, picture.Width(), picture.Height(),
                                        OwnColourTable(picture.PixelFormat(), picture.Palette()), layout);
  PixelRows::Reader rows = picture.Read(0, picture.Height());
  EmitHexFile(out, layout, header, picture.Width(), picture.Height(), [&](int y) { return rows.Row(y); });
}

std::string FormatHexFile(const HexData& data) {
  return WrittenToString([&data](ByteSink& out) { WriteHexFile(out, data); });
}

}  // namespace tarnwick::exporting
