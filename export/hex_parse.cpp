#include "export/hex_parse.h"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "export/hex_layout.h"
#include "export/hex_text.h"
#include "picture/bitmap.h"

namespace tarnwick::exporting {

namespace {

using hex::kEntryLine;
using hex::kHeightLine;
using hex::kLayouts;
using hex::kNoTableInFile;
using hex::kSeparatorLine;
using hex::kSourcePrefix;
using hex::kWidthLine;
using hex::Layout;

// A 4 bpp index reaches 16 entries; the writer never lists more for a picture it can save.
constexpr std::size_t kMaxTableEntries = 16;

// The header of a hex data file ends within this many bytes: its fixed lines take some 2 KiB, the
// source line a path (at most 4 KiB on Linux). A file is read this far before anything else.
constexpr std::size_t kMaxHeaderBytes = std::size_t{64} << 10;

// Room past the writer's rows: the text may hold its rows at up to twice the writer's length
// (other spacing, tabs) and this many bytes more (empty lines after the last row).
constexpr std::uint64_t kRowTextSlack = std::uint64_t{64} << 10;

[[noreturn]] void Fail(std::size_t line, const std::string& problem) { throw EHexFileError(line, problem); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A piece of the file for a message: control characters as '?' and at most 24 characters, so
// that a line of binary junk gives a short, printable message.
std::string QuotedFromFile(std::string_view text) {
  constexpr std::size_t kMaxShown = 24;
  std::string shown = hex::PrintableText(text.substr(0, kMaxShown));
  if (text.size() > kMaxShown) shown += "...";
  return Quoted(shown);
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The value of exactly `digits` hex digits at the start of `text`, or nullopt.
std::optional<std::uint32_t> HexValue(std::string_view text, std::size_t digits) {
  if (text.size() < digits) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = hex::HexDigitValue(text[i]);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  return value;
}

// The lines of the text in order, each without its line end (LF, or CR LF). The text may be the
// first part of a longer one (`cut`): a line that it does not hold whole is then refused as going
// past the header's room.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text, bool cut = false) : text_(text), cut_(cut) {}
  // The same text from the byte `pos` on, whose line is line `number`.
  LineCursor(std::string_view text, std::size_t pos, std::size_t number) : text_(text), pos_(pos), number_(number) {}

  bool AtEnd() const { return pos_ == text_.size() && !cut_; }
  // The number of the line Next() returns.
  std::size_t Number() const { return number_; }
  // Where the next line starts.
  std::size_t Position() const { return pos_; }
  // What follows the lines taken so far.
  std::string_view Rest() const { return text_.substr(pos_); }

  std::string_view Next() {
    const std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos && cut_)
      Fail(number_, "the line goes on past the first " + std::to_string(kMaxHeaderBytes >> 10) +
                        " KiB of the file, where a hex data file's header has ended");
    std::string_view line = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    ++number_;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

  // The next line; `expected` says in the message what should have been there when the text ends.
  std::string_view Take(std::string_view expected) {
    if (AtEnd()) Fail(number_, "the file ends too early: expected " + std::string(expected));
    return Next();
  }

  void Expect(std::string_view exact) {
    const std::size_t number = number_;
    if (Take(Quoted(exact)) != exact) Fail(number, "expected " + Quoted(exact));
  }

 private:
  std::string_view text_;
  bool cut_ = false;
  std::size_t pos_ = 0;
  std::size_t number_ = 1;
};

// How many lines `rows` has, and how many up to its last line that is not empty.
struct LineCount {
  std::size_t all = 0;
  std::size_t withText = 0;
};

LineCount CountLines(std::string_view rows) {
  LineCount count;
  std::size_t pos = 0;
  while (pos < rows.size()) {
    const std::size_t end = rows.find('\n', pos);
    const std::size_t stop = end == std::string_view::npos ? rows.size() : end;
    ++count.all;
    if (stop > pos && !(stop == pos + 1 && rows[pos] == '\r')) count.withText = count.all;
    pos = end == std::string_view::npos ? rows.size() : end + 1;
  }
  return count;
}

// "Image width = 13 pixels": 13, from 1 to the largest int.
int ExpectSize(LineCursor& lines, const std::string_view (&form)[2], const char* what) {
  const std::size_t number = lines.Number();
  const std::string expected = Quoted(std::string(form[0]) + "<pixels>" + std::string(form[1]));
  std::string_view line = lines.Take(expected);
  if (!line.starts_with(form[0]) || !line.ends_with(form[1]) || line.size() == form[0].size() + form[1].size())
    Fail(number, "expected " + expected);
  line = line.substr(form[0].size(), line.size() - form[0].size() - form[1].size());
  std::uint64_t value = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') Fail(number, "expected " + expected);
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), std::uint64_t{1} << 32);
  }
  if (value < 1 || value > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    Fail(number, std::string("the ") + what + " must be from 1 to " +
                     std::to_string(std::numeric_limits<int>::max()) + " pixels");
  return static_cast<int>(value);
}

const Layout& ExpectLayout(LineCursor& lines) {
  std::string choices;
  for (const Layout& layout : kLayouts) {
    if (!choices.empty()) choices += &layout == &kLayouts.back() ? " or " : ", ";
    choices += Quoted(std::string(layout.encoding.substr(0, layout.encoding.find(','))) + ", ...");
  }
  const std::string expected = "the picture's format: " + choices;
  const std::size_t number = lines.Number();
  const std::string_view line = lines.Take(expected);
  for (const Layout& layout : kLayouts) {
    if (line == layout.encoding) return layout;
  }
  Fail(number, "expected " + expected);
}

// Lines 9 and on of a 4 bpp file, up to and with the separator line: the colour table, or
// nullopt for the line that says the file has none.
std::optional<TPaletteEntries> ExpectColourTable(LineCursor& lines) {
  TPaletteEntries table;
  for (;;) {
    const std::size_t number = lines.Number();
    const std::string entry = std::string(kEntryLine[0]) + std::to_string(table.size()) + std::string(kEntryLine[1]);
    const bool full = table.size() == kMaxTableEntries;
    const std::string expected =
        full ? Quoted(kSeparatorLine)
             : Quoted(entry + "FFRRGGBB") + " or " + Quoted(table.empty() ? kNoTableInFile : kSeparatorLine);
    const std::string_view line = lines.Take(expected);
    if (table.empty() && line == kNoTableInFile) {
      lines.Expect(kSeparatorLine);
      return std::nullopt;
    }
    if (!table.empty() && line == kSeparatorLine) return table;
    if (full) {
      Fail(number, line.starts_with(entry) ? "a 4bpp colour table holds at most 16 entries: expected " + expected
                                           : "expected " + expected);
    }
    // The alpha byte is not kept: a BMP colour table has none (the writer always writes FF).
    const std::optional<std::uint32_t> argb =
        line.starts_with(entry) && line.size() == entry.size() + 8 ? HexValue(line.substr(entry.size()), 8)
                                                                    : std::nullopt;
    if (!argb) Fail(number, "expected " + expected);
    table.push_back({static_cast<std::uint8_t>(*argb >> 16), static_cast<std::uint8_t>(*argb >> 8),
                     static_cast<std::uint8_t>(*argb), 0});
  }
}

// What the row lines of one picture must hold.
struct RowForm {
  int width;
  int bitsPerPixel;
  std::size_t words;       // per row
  std::size_t wordDigits;  // after "0x"
  std::uint32_t freeBits;  // the bits of a row's last word past the width, which must be 0
};

RowForm RowFormOf(const Layout& layout, int width) {
  const auto w = static_cast<std::uint64_t>(width);
  const std::size_t words = hex::WordsPerRow(layout, static_cast<std::size_t>(w));
  const auto used = static_cast<unsigned>(w * layout.bitsPerPixel % 8);
  const std::uint32_t freeBits = layout.bitsPerPixel == 24 || used == 0 ? 0 : 0xFFu >> used;
  return {width, layout.bitsPerPixel, words, layout.wordDigits, freeBits};
}

// Reads one row line into `row` (its bytes of pixels), or only checks it when `row` is null.
void ParseRow(std::string_view line, std::size_t number, const RowForm& form, std::uint8_t* row) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  std::size_t count = 0;
  std::uint32_t last = 0;
  skipBlanks();
  while (i < n) {
    const std::size_t start = i;
    std::optional<std::uint32_t> value;
    if (i + 2 <= n && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X'))
      value = HexValue(line.substr(i + 2), form.wordDigits);
    if (value) {
      i += 2 + form.wordDigits;
      skipBlanks();
      if (i < n && line[i] != ',') value.reset();  // more digits, or something else after the word
    }
    if (!value) {
      std::string_view word = line.substr(start, line.find(',', start) - start);
      while (word.ends_with(' ') || word.ends_with('\t')) word.remove_suffix(1);
      Fail(number, "bad word " + QuotedFromFile(word) + " (expected 0x and " + std::to_string(form.wordDigits) +
                       " hex digits)");
    }
    if (count < form.words) {
      if (row != nullptr) {
        if (form.bitsPerPixel == 24) {
          row[3 * count] = static_cast<std::uint8_t>(*value >> 24);      // blue
          row[3 * count + 1] = static_cast<std::uint8_t>(*value >> 16);  // green
          row[3 * count + 2] = static_cast<std::uint8_t>(*value >> 8);   // red
        } else {
          row[count] = static_cast<std::uint8_t>(*value);
        }
      }
      last = *value;
    }
    ++count;
    if (i == n) break;
    ++i;  // the comma; one may end the line
    skipBlanks();
  }
  if (count != form.words)
    Fail(number, "expected " + Count(form.words, "word", "words") + ", found " + std::to_string(count));
  if ((last & form.freeBits) != 0) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::string word = {'0', 'x', kDigits[last >> 4 & 15], kDigits[last & 15]};
    Fail(number, "the last word " + word + " sets bits past the width of " + Count(form.width, "pixel", "pixels") +
                     " (they must be 0)");
  }
}

// What lines 1 to the pixel line say, and where the rows start.
struct HexHeader {
  std::string_view source;
  const Layout* layout = nullptr;
  int width = 0;
  int height = 0;
  std::size_t heightLine = 0;  // the line that gives the height: size errors name it
  std::optional<TPaletteEntries> colourTable;
  std::size_t rowsOffset = 0;  // the byte where the first row line starts
  std::size_t firstRow = 0;    // its line number
};

// Reads the header from the start of `text`, which may be only the first part of the file (`cut`).
HexHeader ParseHeader(std::string_view text, bool cut) {
  if (text.empty()) Fail(1, "the file is empty, not a hex data file");
  // Checked on the bytes, before line 1 is taken: a file that is no hex data file at all is told so
  // whatever its first line's length.
  if (!text.starts_with(kSourcePrefix))
    Fail(1, "not a hex data file: it does not begin with " + Quoted(kSourcePrefix));
  LineCursor lines(text, cut);
  HexHeader header;
  header.source = lines.Next().substr(kSourcePrefix.size());
  header.layout = &ExpectLayout(lines);
  const Layout& layout = *header.layout;
  lines.Expect(layout.words);
  lines.Expect(kSeparatorLine);
  header.width = ExpectSize(lines, kWidthLine, "width");
  header.heightLine = lines.Number();
  header.height = ExpectSize(lines, kHeightLine, "height");
  lines.Expect(kSeparatorLine);
  lines.Expect(layout.table);
  if (layout.bitsPerPixel == 4) {
    header.colourTable = ExpectColourTable(lines);
  } else {
    lines.Expect(kSeparatorLine);
  }
  lines.Expect(layout.pixels);
  header.rowsOffset = lines.Position();
  header.firstRow = lines.Number();
  return header;
}

// Refuses a picture whose pixels would take more than maxPixelBytes.
void CheckPixelBytes(const HexHeader& header, std::uint64_t maxPixelBytes) {
  const std::optional<std::uint64_t> bytes = PixelBytes(static_cast<std::uint64_t>(header.width),
                                                        static_cast<std::uint64_t>(header.height),
                                                        static_cast<unsigned>(header.layout->bitsPerPixel));
  if (!bytes || *bytes > maxPixelBytes)
    Fail(header.heightLine, "the picture (" + std::to_string(header.width) + " x " + std::to_string(header.height) +
                                " pixels) is too large: its pixels would take more than " + SizeText(maxPixelBytes) +
                                " of memory");
}

// The longest text a hex data file of the header's picture may have: the header, its rows at
// twice the length the writer gives them (each word with ", ", CR LF), and kRowTextSlack. Computed
// in 64 bits without overflow (it saturates).
std::uint64_t MaxTextBytes(const HexHeader& header) {
  const std::uint64_t words = hex::WordsPerRow(*header.layout, static_cast<std::size_t>(header.width));
  std::uint64_t rowText = 0;
  std::uint64_t allRows = 0;
  std::uint64_t total = 0;
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  if (__builtin_mul_overflow(words, header.layout->wordChars(), &rowText) ||
      __builtin_add_overflow(rowText, hex::kLineEnd.size(), &rowText) ||
      __builtin_mul_overflow(rowText, 2 * static_cast<std::uint64_t>(header.height), &allRows) ||
      __builtin_add_overflow(allRows, header.rowsOffset + kRowTextSlack, &total))
    return kAll;
  return total;
}

// Refuses a text of `size` bytes that is longer than any hex data file of the header's picture
// may be, before it is read.
void CheckTextBytes(const HexHeader& header, std::uint64_t size) {
  const std::uint64_t most = MaxTextBytes(header);
  if (size > most)
    Fail(header.heightLine, "the file holds " + std::to_string(size) + " bytes, more than a hex data file of " +
                                std::to_string(header.width) + " x " + std::to_string(header.height) +
                                " pixels may (at most " + std::to_string(most) + " bytes)");
}

}  // namespace

EHexFileError::EHexFileError(std::size_t line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}

HexData ParseHexFile(std::string_view text, std::uint64_t maxPixelBytes) {
  const HexHeader header = ParseHeader(text.substr(0, kMaxHeaderBytes), text.size() > kMaxHeaderBytes);
  HexData data;
  data.source = header.source;
  data.colourTable = header.colourTable;
  const Layout& layout = *header.layout;
  const int width = header.width;
  const int height = header.height;
  LineCursor lines(text, header.rowsOffset, header.firstRow);

  // Before anything is allocated: the rows present must be the height's, and the pixels and the
  // text must fit.
  const std::size_t firstRow = header.firstRow;
  const auto rows = static_cast<std::size_t>(height);
  const LineCount present = CountLines(lines.Rest());  // empty lines may follow the last row
  if (present.withText > rows)
    Fail(firstRow + rows, "more rows than the height of " + Count(rows, "pixel", "pixels"));
  if (present.all < rows)
    Fail(firstRow + present.all, "the file ends too early: expected " + Count(rows, "row", "rows") + ", found " +
                                     std::to_string(present.all));
  const RowForm form = RowFormOf(layout, width);
  CheckPixelBytes(header, maxPixelBytes);
  CheckTextBytes(header, text.size());
  // The shortest row line of the width: its words and the commas between them. Text shorter than
  // the rows need means a short row, found by reading the rows without keeping them.
  const std::uint64_t shortestRow = form.words * (2 + form.wordDigits) + form.words - 1;
  const bool enoughText = shortestRow <= lines.Rest().size() / rows;

  TPaletteEntries palette;
  if (layout.bitsPerPixel == 1) palette = DefaultPalette2();  // 0 black, 1 white
  if (layout.bitsPerPixel == 4) palette = data.colourTable ? *data.colourTable : SystemPalette16();
  if (enoughText) data.picture = TBitmap::MakeForDecoding(width, height, layout.bitsPerPixel, FormatOf(layout.depth), palette, {});
  for (int y = 0; y < height; ++y) {
    ParseRow(lines.Next(), firstRow + static_cast<std::size_t>(y), form,
             enoughText ? data.picture.ScanLine(y) : nullptr);
  }
  if (!enoughText) throw std::logic_error("Rows too short for their words were read without an error");
  return data;
}

HexData ReadHexFile(ByteSource& file) {
  const std::uint64_t size = file.size();
  // The header first; then, only when the picture it describes fits and the file is no longer than
  // its text can be, the rest. (A file that ends sooner than its size said is parsed as it is.)
  std::string text;
  const auto readUpTo = [&](std::uint64_t end) {
    const std::size_t start = text.size();
    text.resize(static_cast<std::size_t>(end));
    const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(text.data() + start), text.size() - start);
    text.resize(start + static_cast<std::size_t>(file.readAt(start, std::span(&into, 1))));
  };
  readUpTo(std::min<std::uint64_t>(size, kMaxHeaderBytes));
  if (text.size() < size) {
    const HexHeader header = ParseHeader(text, true);
    CheckPixelBytes(header, kMaxPixelBytes);
    CheckTextBytes(header, size);
    readUpTo(size);
  }
  return ParseHexFile(text);
}

std::size_t HexHeaderLineCount(const HexData& data) {
  if (data.picture.PixelFormat() != pf4bit) return 10;
  return 10 + (data.colourTable ? data.colourTable->size() : 1);
}

}  // namespace tarnwick::exporting
