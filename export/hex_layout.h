// The fixed lines of the hex data file, word for word, shared by the writer and the reader so
// that the two can never disagree. Internal to the export layer.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "picture/bitmap.h"

namespace tarnwick::exporting::hex {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kSourcePrefix = "Hex file extracted from file: ";
inline constexpr std::string_view kSeparatorLine = "*";
inline constexpr std::string_view kNoTableInFile = "No color look-up-table in this bitmap file !";
// Lines 5 and 6 and the colour table's entry lines: the number goes between the two parts.
inline constexpr std::string_view kWidthLine[] = {"Image width = ", " pixels"};
inline constexpr std::string_view kHeightLine[] = {"Image height = ", " pixels"};
inline constexpr std::string_view kEntryLine[] = {"Entry [", "] = 0x"};

// Everything that differs between the three kinds of file.
struct Layout {
  Depth depth;
  int bitsPerPixel;        // how the picture's rows are held: BitsPerPixelOf(depth)
  std::size_t wordDigits;  // hex digits after "0x"
  std::string_view encoding;
  std::string_view words;
  std::string_view table;
  std::string_view pixels;

  // One word with the ", " that follows it.
  constexpr std::size_t wordChars() const { return 2 + wordDigits + 2; }
};

inline constexpr std::array kLayouts = {
    Layout{
        Depth::One,
        1,
        2,
        "Image in 1bpp format, no need of color look-up-table.",
        "8-bit words saved in Hex file, which encodes 8 pixels. In each octet, the leftmost pixel is coded by the "
        "MSB.",
        "No color look-up-table !",
        "Pixel data one octet per 8 pixels, from left-top pixel to right-bottom pixel):",
    },
    Layout{
        Depth::Four,
        4,
        2,
        "Image in 4bpp format, 16-entry color look-up-table.",
        "8-bit words saved in Hex file, which encodes 2 pixels through the use of a color look-up-table. In each "
        "octet, the leftmost pixel is encoded by the 4 four most significant bits.",
        "Color look-up-table entries (format ARGB8888):",
        "Pixel data one octet per 2 pixels, from left-top pixel to right-bottom pixel):",
    },
    Layout{
        Depth::TwentyFour,
        24,
        8,
        "Image in 24bpp format, encoded in RGB888, no color look-up-table.",
        "32-bit words saved in Hex file, in BGRA8888 format: 0xB8G8R8A8, where the transparency is 0xFF by default "
        "(fully opaque).",
        "No color look-up-table !",
        "Pixel data (one 32-bit word per pixel, from left-top pixel to right-bottom pixel):",
    },
};

// The layout of each depth.
constexpr const Layout& LayoutOf(Depth depth) {
  for (const Layout& layout : kLayouts) {
    if (layout.depth == depth) return layout;
  }
  return kLayouts[0];  // every depth has one
}

// The layout of a pixel format, or nullptr for one that has none.
constexpr const Layout* LayoutOf(TPixelFormat format) {
  const std::optional<Depth> depth = DepthOfFormat(format);
  return depth ? &LayoutOf(*depth) : nullptr;
}

// `text` with each control character (0x00-0x1F, 0x7F) as '?' and every other byte kept: what the
// source line of a file and the messages about a file's text show, so that neither breaks a line.
inline std::string PrintableText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

// Words in a row line of a picture `width` pixels wide: every pixel is written, a 1 or 4 bpp row
// ending with the byte of its last pixels, whole or not.
constexpr std::size_t WordsPerRow(const Layout& layout, std::size_t width) {
  return layout.bitsPerPixel == 24 ? width : (width * static_cast<std::size_t>(layout.bitsPerPixel) + 7) / 8;
}

}  // namespace tarnwick::exporting::hex
