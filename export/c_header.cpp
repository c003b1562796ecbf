#include "export/c_header.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "codecs/byte_sink.h"
#include "export/display_layout.h"
#include "export/hex_layout.h"
#include "export/hex_text.h"

namespace tarnwick::exporting {

namespace {

using hex::AppendCommentText;
using hex::Layout;
using hex::TextSink;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The header's own names are NAME_pixels, NAME_palette and, in upper case, the guard NAME_H and
// the macros NAME_WIDTH, NAME_HEIGHT and NAME_ROW_WORDS: always the name and a suffix, so a
// keyword or a library function's name is harmless as a name (int_pixels, INT_H). What can meet
// the names of the standard headers is:
// - a name beginning with '_': in upper case it begins with '_' and a capital or another '_',
//   as the compiler's and the library's own names do (_stdint gives the guard _STDINT_H of
//   <stdint.h>, which would then read as already included);
// - NAME_WIDTH: <limits.h> and <stdint.h> define the widths of the integer types, INT_WIDTH,
//   SIZE_WIDTH, UINT8_WIDTH, ... (C23; glibc already in C++ and GNU modes), and a second definition
//   of a macro is an error under -Werror. No standard header defines a macro ending in _HEIGHT,
//   _ROW_WORDS or _H, or a name ending in _pixels or _palette.
// The widths' names are known, so only those names are refused (or, made from a file name, get
// "image_" before them), and every other name keeps the header it has always had.

// <limits.h>: BOOL_WIDTH, CHAR_WIDTH, ... ULLONG_WIDTH.
constexpr std::string_view kLimitsWidths[] = {"BOOL", "CHAR", "SCHAR", "UCHAR", "SHRT",  "USHRT",
                                              "INT",  "UINT", "LONG",  "ULONG", "LLONG", "ULLONG"};
// <stdint.h>: these, and INTN, UINTN, INT_LEASTN, UINT_LEASTN, INT_FASTN and UINT_FASTN for any N.
constexpr std::string_view kStdintWidths[] = {"INTPTR", "UINTPTR",    "INTMAX", "UINTMAX", "PTRDIFF",
                                              "SIG_ATOMIC", "SIZE", "WCHAR",  "WINT"};

bool IsSizedIntegerType(std::string_view upper) {
  if (upper.starts_with('U')) upper.remove_prefix(1);
  if (!upper.starts_with("INT")) return false;
  upper.remove_prefix(3);
  if (upper.starts_with("_LEAST")) {
    upper.remove_prefix(6);
  } else if (upper.starts_with("_FAST")) {
    upper.remove_prefix(5);
  }
  return !upper.empty() && std::all_of(upper.begin(), upper.end(), IsAsciiDigit);
}

// The standard header whose macro NAME_WIDTH would be, or nullptr.
const char* WidthMacroHeader(std::string_view name) {
  const std::string upper = UpperCase(name);
  if (std::find(std::begin(kLimitsWidths), std::end(kLimitsWidths), upper) != std::end(kLimitsWidths)) return "<limits.h>";
  if (std::find(std::begin(kStdintWidths), std::end(kStdintWidths), upper) != std::end(kStdintWidths) || IsSizedIntegerType(upper))
    return "<stdint.h>";
  return nullptr;
}

// Why the header of `name` could fail to compile, after the quoted name; empty when it cannot.
std::string HeaderNameProblem(std::string_view name) {
  if (!IsCIdentifier(name)) return "is not a C identifier (letters, digits and _, not first a digit)";
  if (name.front() == '_')
    return "begins with _, and so would the header's macros (" + UpperCase(name) +
           "_H), which C keeps for the compiler and its library";
  if (const char* header = WidthMacroHeader(name))
    return "would define " + UpperCase(name) + "_WIDTH, a macro of " + header;
  return {};
}

void AppendDefine(std::string& out, const std::string& macro, std::size_t value, std::string_view comment) {
  out += "#define " + macro + " " + std::to_string(value) + "  /* " + std::string(comment) + " */\n";
}

// The layout of the header's words; throws std::invalid_argument as FormatCHeader does.
const Layout& CheckedLayout(const PixelRows& picture, std::string_view name) {
  if (const std::string problem = HeaderNameProblem(name); !problem.empty())
    throw std::invalid_argument("\"" + std::string(name) + "\" " + problem);
  const Layout& layout = hex::CheckedLayout(picture);
  if (picture.Width() <= 0 || picture.Height() <= 0)
    throw std::invalid_argument("A picture without pixels has no C array");
  return layout;
}

// What the comment of a header in another layout than the hex data file's says of its values.
std::string_view LayoutDescription(DisplayLayout layout, TPixelFormat format) {
  switch (layout) {
    case DisplayLayout::Rows: {
      const std::optional<Depth> depth = DepthOfFormat(format);
      return depth == Depth::TwentyFour ? "one 0xBBGGRRFF word a pixel, rows from the top, pixels from the left"
             : depth == Depth::Four     ? "2 pixels a byte, the left one in the high nibble, rows from the top"
                                        : "8 pixels a byte, the leftmost in the MSB, rows from the top";
    }
    case DisplayLayout::RowsLsb: return "8 pixels a byte, the leftmost in the LSB (XBM order), rows from the top";
    case DisplayLayout::Pages:
      return "pages of 8 pixel rows from the top; in a page one byte a column from the left, the top pixel in "
             "the LSB";
    case DisplayLayout::Rgb565: return "one RGB565 value a pixel (red in the top 5 bits), rows from the top";
    case DisplayLayout::Rgb565Swapped:
      return "one RGB565 value a pixel with its two bytes exchanged, rows from the top";
    case DisplayLayout::Grey4:
      return "grey levels of 4 bits, 2 pixels a byte, the left one in the high nibble, rows from the top";
    case DisplayLayout::Grey8: return "grey levels (R + G + B) div 3, one byte a pixel, rows from the top";
  }
  return {};
}

// How an array begins by part: in one header `static const` with its data; split, `extern const`
// in the header and defined once in the source file.
std::string ArrayStart(const CHeaderOptions& options, std::string_view type, const std::string& declarator) {
  const std::string attribute = options.progmem ? " PROGMEM" : "";
  switch (options.part) {
    case CHeaderOptions::Part::Whole: return "static const " + std::string(type) + " " + declarator + attribute + " = {";
    case CHeaderOptions::Part::Declarations: return "extern const " + std::string(type) + " " + declarator + attribute + ";\n";
    case CHeaderOptions::Part::Definitions: return "const " + std::string(type) + " " + declarator + attribute + " = {";
  }
  return std::string();
}

// The definitions take the constants and the declarations from the header they belong to.
std::string DefinitionsHead(const CHeaderOptions& options) {
  if (options.headerName.find_first_of("\"\\\n") != std::string::npos || options.headerName.empty())
    throw std::invalid_argument("The header's file name cannot be included from C");
  std::string head = "/* The one definition of the arrays that ";
  AppendCommentText(head, options.headerName);
  head += " declares, written by Tarnwick. */\n#include \"" + options.headerName + "\"\n\n";
  return head;
}

void AppendPalette(std::string& head, const TPaletteEntries& table, const std::string& prefix,
                   const CHeaderOptions& options);
void EmitPixels(std::span<const LaidOutPicture> frames, const std::string& framesMacro, std::string& head,
                const std::string& prefix, const std::string& count, const std::string& guard,
                const CHeaderOptions& options, ByteSink& out);

// The header of `picture`, with the hex data file's header text of `source` and `colourTable`.
// In the hex data file's layout it is made from the same header text and row words as that file:
// the comment quotes its header lines, the array holds its row lines, each without its line end
// and the space before it. In another layout the comment says what the values are.
void EmitCHeader(std::string_view source, const PixelRows& picture, const std::optional<TPaletteEntries>& colourTable,
                 std::string_view name, const CHeaderOptions& options, ByteSink& out) {
  const Layout& layout = CheckedLayout(picture, name);
  const bool rows = options.layout == DisplayLayout::Rows;
  const LaidOutPicture laid(picture, options.layout, options.paddingBit);
  const std::string prefix(name);
  const std::string upper = UpperCase(name);
  const std::string guard = upper + "_H";
  std::string head;
  if (rows) {
    head = "/* The pixels of a picture for C, written by Tarnwick: the words of its hex data file, whose\n"
           " * header reads:\n *\n";
    const std::string header = hex::HeaderText(source, picture.Width(), picture.Height(), colourTable, layout);
    for (std::string_view rest = header; !rest.empty();) {
      const std::size_t end = std::min(rest.find(hex::kLineEnd), rest.size());
      head += " *   ";
      AppendCommentText(head, rest.substr(0, end));
      head += '\n';
      rest.remove_prefix(std::min(end + hex::kLineEnd.size(), rest.size()));
    }
  } else {
    head = "/* The pixels of a picture for C, written by Tarnwick in the layout " +
           std::string(LayoutName(options.layout)) + ":\n *\n *   ";
    AppendCommentText(head, std::string(hex::kSourcePrefix) + hex::PrintableText(source));
    head += "\n *   Image width = " + std::to_string(picture.Width()) + " pixels, image height = " +
            std::to_string(picture.Height()) + " pixels\n *   " +
            std::string(LayoutDescription(options.layout, picture.PixelFormat())) + "\n";
  }
  head += " */\n#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n";
  if (options.progmem) {
    // The same header on every target: program memory on AVR, plain constants elsewhere.
    head += "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n#ifndef PROGMEM\n#define PROGMEM\n#endif\n";
  }
  head += '\n';
  AppendDefine(head, upper + "_WIDTH", static_cast<std::size_t>(picture.Width()), "pixels");
  AppendDefine(head, upper + "_HEIGHT", static_cast<std::size_t>(picture.Height()), "pixels");
  const std::size_t rowWords = laid.valuesPerLine();
  std::string count = upper + "_HEIGHT * " + upper + "_ROW_WORDS";
  if (options.layout == DisplayLayout::Pages) {
    const bool padOnes = options.paddingBit != 0 && picture.PixelFormat() == pf1bit;
    AppendDefine(head, upper + "_PAGES", laid.lines(),
                 padOnes ? "pages of 8 pixel rows, the last one padded with 1 bits"
                         : "pages of 8 pixel rows, the last one padded with 0 bits");
    AppendDefine(head, upper + "_ROW_WORDS", rowWords, "bytes a page, one a column");
    count = upper + "_PAGES * " + upper + "_ROW_WORDS";
  } else {
    AppendDefine(head, upper + "_ROW_WORDS", rowWords, rows ? "words a row, top row first" : "values a row, top row first");
  }
  head += '\n';

  if (options.part == CHeaderOptions::Part::Definitions) head = DefinitionsHead(options);

  if (rows && picture.PixelFormat() == pf4bit && colourTable && !colourTable->empty()) {
    AppendPalette(head, *colourTable, prefix, options);
  }
  EmitPixels(std::span(&laid, 1), {}, head, prefix, count, guard, options, out);
}

// The colour table of a 4 bpp picture in the rows layout, as NAME_palette.
void AppendPalette(std::string& head, const TPaletteEntries& table, const std::string& prefix,
                   const CHeaderOptions& options) {
  const auto array = [&](std::string_view type, const std::string& declarator) {
    return ArrayStart(options, type, declarator);
  };
  const bool declarationsOnly = options.part == CHeaderOptions::Part::Declarations;
  {
    if (options.paletteRgb565) {
      head += array("uint16_t", prefix + "_palette[16]");
      if (!declarationsOnly) {
        head += "  /* RGB565 */\n";
        const TPaletteEntries colours = IndexColours(&table, 16);
        for (std::size_t i = 0; i < 16; ++i) {
          const tagPALETTEENTRY c = colours[i];
          const std::uint16_t v = Rgb565(c.peRed, c.peGreen, c.peBlue);
          head += "  0x";
          for (int d = 3; d >= 0; --d) head += hex::kHexDigits[v >> (4 * d) & 15];
          head += i + 1 < 16 ? ",\n" : "\n";
        }
      }
    } else {
      const std::size_t entries = table.size();
      head += array("uint32_t", prefix + "_palette[" + std::to_string(entries) + "]");
      if (!declarationsOnly) {
        head += "  /* ARGB8888 */\n";
        for (std::size_t i = 0; i < entries; ++i) {
          head += "  0x" + hex::EntryDigits(table[i]);
          head += i + 1 < entries ? ",\n" : "\n";
        }
      }
    }
    head += declarationsOnly ? "" : "};\n\n";
  }
}

// NAME_pixels[count] of the one picture of `frames`, after `head`; then the end of the header.
// With `framesMacro` (NAME_FRAMES), NAME_pixels[NAME_FRAMES][count] of every frame, one in braces
// each, after the same head.
void EmitPixels(std::span<const LaidOutPicture> frames, const std::string& framesMacro, std::string& head,
                const std::string& prefix, const std::string& count, const std::string& guard,
                const CHeaderOptions& options, ByteSink& out) {
  const LaidOutPicture& laid = frames.front();
  const bool animation = !framesMacro.empty();
  const bool declarationsOnly = options.part == CHeaderOptions::Part::Declarations;
  const std::size_t rowWords = laid.valuesPerLine();
  const std::size_t valueBytes = laid.valueBytes();
  const char* type = valueBytes == 4 ? "uint32_t" : valueBytes == 2 ? "uint16_t" : "uint8_t";
  head += ArrayStart(options, type, prefix + "_pixels[" + (animation ? framesMacro + "][" : "") + count + "]");
  if (declarationsOnly) {
    head += "\n#endif /* " + guard + " */\n";
    out.Reserve(head.size());
    out.Write(head.data(), head.size());
    return;
  }
  head += '\n';
  const std::string tail =
      options.part == CHeaderOptions::Part::Whole ? "};\n\n#endif /* " + guard + " */\n" : std::string("};\n");
  // Every line is "  ", its words and "\n", less the ' ' after its last word, and the last line
  // less the ',' too.
  const std::uint64_t lines = laid.lines();
  const std::uint64_t wordChars = 4 + 2 * valueBytes;
  if (!animation) {
    out.Reserve(head.size() + lines * (std::uint64_t{rowWords} * wordChars + 2) - 1 + tail.size());
    TextSink sink(out);
    sink.Put(head);
    // The last line keeps no ", " after its last word, the others only the ','.
    hex::PutLines(sink, laid, "  ", 1, "\n");
    sink.Put(tail);
    sink.Drain();
    return;
  }
  // A frame is "  {  /* frame I */\n", its lines as above but indented by 4, and "  },\n" ("  }\n"
  // for the last).
  const auto opening = [](std::size_t i) { return "  {  /* frame " + std::to_string(i) + " */\n"; };
  std::uint64_t size = head.size() + tail.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    size += opening(i).size() + lines * (std::uint64_t{rowWords} * wordChars + 4) - 1 + (i + 1 < frames.size() ? 5 : 4);
  }
  out.Reserve(size);
  TextSink sink(out);
  sink.Put(head);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    sink.Put(opening(i));
    hex::PutLines(sink, frames[i], "    ", 1, "\n");
    sink.Put(i + 1 < frames.size() ? "  },\n" : "  }\n");
  }
  sink.Put(tail);
  sink.Drain();
}

}  // namespace

bool IsCIdentifier(std::string_view name) {
  if (name.empty() || IsAsciiDigit(name.front())) return false;
  for (const char c : name) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return false;
  }
  return true;
}

std::optional<std::string> CNameProblem(std::string_view name) {
  std::string problem = HeaderNameProblem(name);
  // Every compiler takes a "__" inside a name (its own names begin with '_'), but C++ reserves
  // it; a name that is chosen is held to that, in the header's names too (x_ gives x__pixels).
  const std::string pixels = std::string(name) + "_pixels";
  if (problem.empty() && pixels.find("__") != std::string::npos)
    problem = "would give names holding __ (" + pixels + "), which C++ keeps for the compiler and its library";
  if (problem.empty()) return std::nullopt;
  return problem;
}

std::string CIdentifierOf(const std::filesystem::path& picture) {
  std::string name = picture.filename().stem().string();
  for (char& c : name) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) c = '_';
  }
  if (name.empty() || !IsAsciiLetter(name.front()) || WidthMacroHeader(name) != nullptr) name.insert(0, "image_");
  return name;
}

void WriteCHeader(ByteSink& out, const HexData& data, std::string_view name, const CHeaderOptions& options) {
  EmitCHeader(data.source, data.picture, data.colourTable, name, options, out);
}

void WriteCHeader(ByteSink& out, const PixelRows& picture, const std::string& source, std::string_view name,
                  const CHeaderOptions& options) {
  EmitCHeader(source, picture, hex::OwnColourTable(picture), name, options, out);
}

void WriteCHeaderFrames(ByteSink& out, std::span<const PixelRows> frames, std::span<const std::uint32_t> delaysMs,
                        const std::string& source, std::string_view name, const CHeaderOptions& options) {
  if (frames.empty() || frames.size() != delaysMs.size())
    throw std::invalid_argument("An animation's header needs its frames, each with a delay");
  const PixelRows& first = frames.front();
  CheckedLayout(first, name);
  for (const PixelRows& frame : frames) {
    if (frame.Width() != first.Width() || frame.Height() != first.Height() || frame.PixelFormat() != first.PixelFormat())
      throw std::invalid_argument("An animation's frames are all of one size and format");
  }
  std::vector<LaidOutPicture> laid;
  laid.reserve(frames.size());
  for (const PixelRows& frame : frames) laid.emplace_back(frame, options.layout, options.paddingBit);
  const std::string prefix(name);
  const std::string upper = UpperCase(name);
  const std::string guard = upper + "_H";
  std::string head = "/* The frames of an animation for C, written by Tarnwick in the layout " +
                     std::string(LayoutName(options.layout)) + ":\n *\n *   ";
  AppendCommentText(head, std::string(hex::kSourcePrefix) + hex::PrintableText(source));
  head += "\n *   " + std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") +
          ", each of image width = " + std::to_string(first.Width()) + " pixels, image height = " +
          std::to_string(first.Height()) + " pixels\n *   " +
          std::string(LayoutDescription(options.layout, first.PixelFormat())) +
          "\n *   " + prefix + "_delays_ms[i]: how long frame i stays, in milliseconds, as the file gives it\n";
  head += " */\n#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n";
  if (options.progmem) {
    head += "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n#ifndef PROGMEM\n#define PROGMEM\n#endif\n";
  }
  head += '\n';
  const std::string framesMacro = upper + "_FRAMES";
  AppendDefine(head, framesMacro, frames.size(), "frames");
  AppendDefine(head, upper + "_WIDTH", static_cast<std::size_t>(first.Width()), "pixels");
  AppendDefine(head, upper + "_HEIGHT", static_cast<std::size_t>(first.Height()), "pixels");
  const std::size_t rowWords = laid.front().valuesPerLine();
  std::string count = upper + "_HEIGHT * " + upper + "_ROW_WORDS";
  if (options.layout == DisplayLayout::Pages) {
    const bool padOnes = options.paddingBit != 0 && first.PixelFormat() == pf1bit;
    AppendDefine(head, upper + "_PAGES", laid.front().lines(),
                 padOnes ? "pages of 8 pixel rows, the last one padded with 1 bits"
                         : "pages of 8 pixel rows, the last one padded with 0 bits");
    AppendDefine(head, upper + "_ROW_WORDS", rowWords, "bytes a page, one a column");
    count = upper + "_PAGES * " + upper + "_ROW_WORDS";
  } else {
    AppendDefine(head, upper + "_ROW_WORDS", rowWords,
                 options.layout == DisplayLayout::Rows ? "words a row, top row first" : "values a row, top row first");
  }
  head += '\n';
  if (options.part == CHeaderOptions::Part::Definitions) head = DefinitionsHead(options);

  // One colour table for every frame: the frames share it.
  const std::optional<TPaletteEntries> colourTable = hex::OwnColourTable(first);
  if (options.layout == DisplayLayout::Rows && first.PixelFormat() == pf4bit && colourTable && !colourTable->empty()) {
    AppendPalette(head, *colourTable, prefix, options);
  }
  head += ArrayStart(options, "uint32_t", prefix + "_delays_ms[" + framesMacro + "]");
  if (options.part != CHeaderOptions::Part::Declarations) {
    head += '\n';
    for (std::size_t i = 0; i < delaysMs.size(); ++i) {
      head += "  " + std::to_string(delaysMs[i]) + (i + 1 < delaysMs.size() ? ",\n" : "\n");
    }
    head += "};\n\n";
  }
  EmitPixels(laid, framesMacro, head, prefix, count, guard, options, out);
}

std::string FormatCHeader(const HexData& data, std::string_view name, const CHeaderOptions& options) {
  return WrittenToString([&](ByteSink& out) { WriteCHeader(out, data, name, options); });
}

}  // namespace tarnwick::exporting
