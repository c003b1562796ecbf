#include "export/display_layout.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace tarnwick::exporting {

namespace {

struct NamedLayout {
  std::string_view name;
  DisplayLayout layout;
};

constexpr std::array kNamedLayouts = {
    NamedLayout{"rows", DisplayLayout::Rows},     NamedLayout{"rows-lsb", DisplayLayout::RowsLsb},
    NamedLayout{"pages", DisplayLayout::Pages},   NamedLayout{"rgb565", DisplayLayout::Rgb565},
    NamedLayout{"rgb565-swapped", DisplayLayout::Rgb565Swapped}, NamedLayout{"grey4", DisplayLayout::Grey4},
};

unsigned BitsOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf24bit: return 24;
    default: return 0;
  }
}

unsigned Grey(const tagPALETTEENTRY& c) { return (unsigned{c.peRed} + c.peGreen + c.peBlue) / 3; }

// The index of pixel x of a 1 or 4 bpp row.
unsigned IndexAt(const std::uint8_t* row, unsigned bits, std::size_t x) {
  if (bits == 1) return row[x >> 3] >> (7 - (x & 7)) & 1u;
  return (x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
}

std::uint8_t ReversedBits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

std::optional<DisplayLayout> LayoutNamed(std::string_view name) {
  for (const NamedLayout& n : kNamedLayouts) {
    if (n.name == name) return n.layout;
  }
  return std::nullopt;
}

std::string_view LayoutName(DisplayLayout layout) {
  for (const NamedLayout& n : kNamedLayouts) {
    if (n.layout == layout) return n.name;
  }
  return "rows";
}

std::string LayoutNames() {
  std::string names;
  for (const NamedLayout& n : kNamedLayouts) {
    if (!names.empty()) names += ", ";
    names += n.name;
  }
  return names;
}

std::optional<std::string> LayoutProblem(DisplayLayout layout, TPixelFormat format) {
  if (BitsOf(format) == 0) return std::string(LayoutName(layout)) + " needs a 1, 4 or 24 bpp picture";
  if ((layout == DisplayLayout::RowsLsb || layout == DisplayLayout::Pages) && format != pf1bit) {
    return std::string(LayoutName(layout)) + " needs a 1 bpp picture; this one is " + std::to_string(BitsOf(format)) +
           " bpp (convert it with --mono)";
  }
  return std::nullopt;
}

OneBitColours OneBitColoursOf(const TBitmap& picture) {
  OneBitColours c{{0, 0, 0, 0}, {255, 255, 255, 0}, true};
  if (const HPALETTE palette = picture.Palette()) {
    c.zero = palette->size() > 0 ? (*palette)[0] : tagPALETTEENTRY{0, 0, 0, 0};
    c.one = palette->size() > 1 ? (*palette)[1] : tagPALETTEENTRY{0, 0, 0, 0};
  }
  c.oneIsWhite = Grey(c.one) >= Grey(c.zero);
  return c;
}

TBitmap WithOneAs(const TBitmap& picture, OneIs oneIs) {
  if (oneIs == OneIs::Stored || picture.PixelFormat() != pf1bit || picture.BitsPerPixel() != 1) return picture;
  const OneBitColours colours = OneBitColoursOf(picture);
  if (colours.oneIsWhite == (oneIs == OneIs::White)) return picture;
  TBitmap flipped = picture;
  const std::size_t rowBits = static_cast<std::size_t>(picture.Width());
  const std::size_t bytes = (rowBits + 7) / 8;
  const auto lastMask = static_cast<std::uint8_t>(rowBits % 8 == 0 ? 0xFF : 0xFF << (8 - rowBits % 8));
  for (int y = 0; y < flipped.Height() && bytes > 0; ++y) {
    std::uint8_t* row = flipped.ScanLine(y);
    for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    row[bytes - 1] &= lastMask;
  }
  flipped.SetPaletteEntries({colours.one, colours.zero});
  return flipped;
}

LaidOutPicture::LaidOutPicture(const TBitmap& picture, DisplayLayout layout) : picture_(picture), layout_(layout) {
  if (const std::optional<std::string> problem = LayoutProblem(layout, picture.PixelFormat())) {
    throw std::invalid_argument(*problem);
  }
  const unsigned bits = BitsOf(picture.PixelFormat());
  if (static_cast<unsigned>(picture.BitsPerPixel()) != bits) {
    throw std::invalid_argument("The picture's rows are not held in the layout of its pixel format");
  }
  const auto width = static_cast<std::size_t>(std::max(picture.Width(), 0));
  const auto height = static_cast<std::size_t>(std::max(picture.Height(), 0));
  lines_ = height;
  switch (layout) {
    case DisplayLayout::Rows:
      valueBytes_ = bits == 24 ? 4 : 1;
      valuesPerLine_ = bits == 24 ? width : (width * bits + 7) / 8;
      break;
    case DisplayLayout::RowsLsb:
      valuesPerLine_ = (width + 7) / 8;
      break;
    case DisplayLayout::Pages:
      valuesPerLine_ = width;
      lines_ = (height + 7) / 8;
      break;
    case DisplayLayout::Rgb565:
    case DisplayLayout::Rgb565Swapped:
      valueBytes_ = 2;
      valuesPerLine_ = width;
      break;
    case DisplayLayout::Grey4:
      valuesPerLine_ = (width + 1) / 2;
      break;
  }
  if (bits <= 4) {
    // Every index has a colour: the table's, black past its end, as the preview shows them.
    colours_.assign(std::size_t{1} << bits, tagPALETTEENTRY{0, 0, 0, 0});
    if (const HPALETTE palette = picture.Palette()) {
      std::copy_n(palette->begin(), std::min(palette->size(), colours_.size()), colours_.begin());
    }
  }
}

void LaidOutPicture::Line(std::size_t i, std::vector<std::uint32_t>& values) const {
  values.assign(valuesPerLine_, 0);
  const unsigned bits = static_cast<unsigned>(picture_.BitsPerPixel());
  const std::size_t width = static_cast<std::size_t>(picture_.Width());
  if (layout_ == DisplayLayout::Pages) {
    const std::size_t top = 8 * i;
    const std::size_t rows = std::min<std::size_t>(8, static_cast<std::size_t>(picture_.Height()) - top);
    for (std::size_t k = 0; k < rows; ++k) {
      const std::uint8_t* row = picture_.ScanLine(static_cast<int>(top + k));
      for (std::size_t x = 0; x < width; ++x) values[x] |= IndexAt(row, 1, x) << k;
    }
    return;
  }
  const std::uint8_t* row = picture_.ScanLine(static_cast<int>(i));
  // The colour of pixel x, for the colour layouts.
  const auto colourAt = [&](std::size_t x) -> tagPALETTEENTRY {
    if (bits == 24) return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 0};
    return colours_[IndexAt(row, bits, x)];
  };
  switch (layout_) {
    case DisplayLayout::Rows:
    case DisplayLayout::RowsLsb:
      if (bits == 24) {
        for (std::size_t x = 0; x < width; ++x) {
          values[x] = std::uint32_t{row[3 * x]} << 24 | std::uint32_t{row[3 * x + 1]} << 16 |
                      std::uint32_t{row[3 * x + 2]} << 8 | 0xFFu;
        }
        break;
      }
      for (std::size_t b = 0; b < valuesPerLine_; ++b) values[b] = row[b];
      if (const unsigned used = static_cast<unsigned>(width * bits % 8); used != 0) {
        values[valuesPerLine_ - 1] &= 0xFFu << (8 - used) & 0xFFu;
      }
      if (layout_ == DisplayLayout::RowsLsb) {
        for (std::uint32_t& v : values) v = ReversedBits(static_cast<std::uint8_t>(v));
      }
      break;
    case DisplayLayout::Rgb565:
    case DisplayLayout::Rgb565Swapped:
      for (std::size_t x = 0; x < width; ++x) {
        const tagPALETTEENTRY c = colourAt(x);
        const std::uint16_t v = Rgb565(c.peRed, c.peGreen, c.peBlue);
        values[x] = layout_ == DisplayLayout::Rgb565 ? v : static_cast<std::uint16_t>(v << 8 | v >> 8);
      }
      break;
    case DisplayLayout::Grey4:
      for (std::size_t x = 0; x < width; ++x) {
        const unsigned level = Grey(colourAt(x)) >> 4;
        values[x / 2] |= (x % 2 == 0) ? level << 4 : level;
      }
      break;
    case DisplayLayout::Pages: break;
  }
}

}  // namespace tarnwick::exporting
