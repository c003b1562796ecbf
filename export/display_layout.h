// The byte layouts that display libraries read, each one function from a picture to values, used
// by every container (hex data file, C header, binary file). Qt-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/bitmap.h"
#include "picture/grey_level.h"
#include "codecs/pixel_rows.h"

namespace tarnwick::exporting {

enum class DisplayLayout {
  Rows,           // the hex data file's words: 1 bpp leftmost pixel in the MSB, 4 bpp high nibble
                  // first, 24 bpp 0xBBGGRRFF
  RowsLsb,        // 1 bpp rows, the leftmost pixel of each byte in the LSB (XBM order)
  Pages,          // 1 bpp bytes of 8 vertical pixels, the top one in the LSB, page by page
  Rgb565,         // one 16-bit value a pixel, red in the top 5 bits
  Rgb565Swapped,  // the same values with their two bytes exchanged
  Grey4,          // grey level (R + G + B) div 3 (or --grey's rule), its high 4 bits, 2 pixels a byte, left one high
  Grey8,          // grey level (R + G + B) div 3 (or --grey's rule), one byte a pixel
};

// The layout of a name ("rows", "rows-lsb", "pages", "rgb565", "rgb565-swapped", "grey4", "grey8"), or
// nullopt; and the name of a layout.
std::optional<DisplayLayout> LayoutNamed(std::string_view name);
std::string_view LayoutName(DisplayLayout layout);
// Every name, in order, separated by ", ": for messages and help.
std::string LayoutNames();

// Why `layout` cannot hold a picture of `format` ("pages needs a 1 bpp picture"), or nullopt.
std::optional<std::string> LayoutProblem(DisplayLayout layout, TPixelFormat format);

// What a 1 bit stands for in a 1 bpp output.
enum class OneIs { Stored, White, Black };

// The two colours of a 1 bpp picture's indices: its colour table's entries 0 and 1 (black and
// white where it has none), and which of them counts as white: the lighter one (R + G + B), index
// 1 when both are as light.
struct OneBitColours {
  tagPALETTEENTRY zero;
  tagPALETTEENTRY one;
  bool oneIsWhite;
};
OneBitColours OneBitColoursOf(const TBitmap& picture);
// The same for a 1 bpp picture of `palette` (null: none).
OneBitColours OneBitColoursOf(const TPaletteEntries* palette);

// What the bits outside the picture in a 1 bpp output stand for: the free bits of a row's last
// byte (rows, rows-lsb) and the bits below the picture in the last page (pages). Zeros: 0 bits, as
// always; White or Black: the bit that means that colour under --one-is, so that a driver that
// sends whole bytes (an e-paper panel, a memcpy into a frame buffer) shows the background there.
enum class Padding { Zeros, White, Black };
// The value of those bits (0 or 1) for a 1 bpp picture whose 1 bits mean `oneIs`; 0 for Zeros and
// for the stored bits, whose colours only the picture's table knows.
unsigned PaddingBit(Padding padding, OneIs oneIs);

// The same 1 bpp picture with its bits meaning `oneIs`: when the stored bits mean the other
// colour, every pixel bit is flipped (free bits stay 0) and the two table entries exchanged, so the
// picture shows the same. Other pictures, and OneIs::Stored, are returned as they are.
TBitmap WithOneAs(const TBitmap& picture, OneIs oneIs);

// A picture laid out: `lines` lines of `valuesPerLine` values of `valueBytes` bytes (1, 2 or 4)
// each. A line is a pixel row, or for Pages a page of 8 pixel rows. The one layout writer: every
// container (hex data file, C header, binary file) formats the values it gives. The rows come from
// a PixelRows, a bitmap's or a file's read as the lines come to them, so that a pass over a large
// picture holds a line and a few blocks of rows, never the picture.
class LaidOutPicture {
 public:
  // Throws std::invalid_argument when the layout cannot hold the picture (LayoutProblem).
  // `paddingBit` (0 or 1; see Padding) fills the bits outside the picture of a 1 bpp picture's
  // rows, rows-lsb and pages layouts; `grey` is the grey level of the grey4 and grey8 layouts.
  LaidOutPicture(PixelRows picture, DisplayLayout layout, unsigned paddingBit = 0, GreyRule grey = GreyRule::Average);

  DisplayLayout layout() const { return layout_; }
  const PixelRows& picture() const { return picture_; }
  std::size_t valueBytes() const { return valueBytes_; }
  std::size_t valuesPerLine() const { return valuesPerLine_; }
  std::size_t lines() const { return lines_; }
  std::uint64_t DataBytes() const { return std::uint64_t{valueBytes_} * valuesPerLine_ * lines_; }

  // The bytes of one line: valuesPerLine() values of valueBytes() bytes.
  std::size_t lineBytes() const { return valueBytes_ * valuesPerLine_; }

  class Lines;
  // A pass over the lines from the top down, reading the rows as it comes to them: what the
  // writers take. This object must outlive it.
  Lines Read() const;

  // The values of line `i` (0 <= i < lines()) on their own, as Lines::LineBytes lays them out,
  // for a caller that wants one line in any order.
  void LineBytes(std::size_t i, std::uint8_t* out) const;

 private:
  // Lays out the line of pixel rows rowsOfLine[0 .. rows - 1] (one, or up to 8 for Pages).
  void LayOut(const std::array<const std::uint8_t*, 8>& rowsOfLine, std::size_t rows, std::uint8_t* out) const;
  // Indexed pictures in the RGB565 and grey4 layouts: the bytes of pixels [from, to) of `row`, `from`
  // even; and of a whole row, the row bytes through ofByte_.
  void PutIndexedPixels(const std::uint8_t* row, std::size_t from, std::size_t to, std::uint8_t* out) const;
  void PutIndexedLine(const std::uint8_t* row, std::uint8_t* out) const;

  PixelRows picture_;
  DisplayLayout layout_;
  unsigned bits_ = 0;             // of the rows: 1, 4 or 24
  std::size_t width_ = 0;         // pixels
  std::size_t height_ = 0;        // pixel rows
  std::size_t rowsPerLine_ = 1;   // 8 for Pages
  bool padOnes_ = false;          // 1 bpp: the bits outside the picture are 1
  GreyRule grey_ = GreyRule::Average;
  std::size_t valueBytes_ = 1;
  std::size_t valuesPerLine_ = 0;
  std::size_t lines_ = 0;
  TPaletteEntries colours_;           // indexed pictures: the colour of every index
  std::vector<std::uint8_t> ofByte_;  // indexed RGB565, grey4 and grey8: the bytes of every row byte's pixels
};

class LaidOutPicture::Lines {
 public:
  // The values of line `i` (0 <= i < lines()), the lines asked from the top down, as a binary
  // file holds them, each value's low byte first, into the lineBytes() bytes at `out`, every one
  // of which it writes. The writers lay each line out straight into their own buffers with it.
  // Throws what reading the rows throws (EImageError(StreamRead) for a file that cannot be read).
  void LineBytes(std::size_t i, std::uint8_t* out);

 private:
  friend class LaidOutPicture;
  Lines(const LaidOutPicture& laid, std::size_t firstLine);

  const LaidOutPicture& laid_;
  PixelRows::Reader rows_;
};

// The RGB565 value of a colour: (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3.
constexpr std::uint16_t Rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

}  // namespace tarnwick::exporting
