#include "export/c_header.h"

#include <stdexcept>
#include <vector>

#include "export/hex_parse.h"
#include "image/file_output.h"

namespace tarnwick::exporting {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The lines of a text whose lines end with CR LF, without their line ends.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// Appends a line of the hex data file's header to a /* */ comment. A '/' after '*' or "??" (a
// trigraph for a backslash, which C99 reads even in comments) and a '*' after '/' get a space
// between them: a path could otherwise end the comment, or make -Wall complain.
void AppendCommentText(std::string& out, std::string_view text) {
  for (const char c : text) {
    const bool closes = c == '/' && (out.ends_with('*') || out.ends_with("??"));
    const bool opens = c == '*' && out.ends_with('/');
    if (closes || opens) out += ' ';
    out += c;
  }
}

void AppendDefine(std::string& out, const std::string& macro, std::size_t value, std::string_view comment) {
  out += "#define " + macro + " " + std::to_string(value) + "  /* " + std::string(comment) + " */\n";
}

}  // namespace

bool IsCIdentifier(std::string_view name) {
  if (name.empty() || IsAsciiDigit(name.front())) return false;
  for (const char c : name) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return false;
  }
  return true;
}

std::string CIdentifierOf(const std::filesystem::path& picture) {
  std::string name = picture.filename().stem().string();
  for (char& c : name) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) c = '_';
  }
  if (name.empty() || !IsAsciiLetter(name.front())) name.insert(0, "image_");
  return name;
}

std::string FormatCHeader(const HexData& data, std::string_view name) {
  if (!IsCIdentifier(name)) throw std::invalid_argument("\"" + std::string(name) + "\" is not a C identifier");
  const std::string hex = FormatHexFile(data);
  const TBitmap& picture = data.picture;
  if (picture.Width() <= 0 || picture.Height() <= 0)
    throw std::invalid_argument("A picture without pixels has no C array");

  // The words are the hex data file's own: its header lines go into the comment, its row lines
  // into the array.
  const std::vector<std::string_view> lines = LinesOf(hex);
  const std::size_t headerLines = HexHeaderLineCount(data);
  if (lines.size() != headerLines + static_cast<std::size_t>(picture.Height()))
    throw std::logic_error("The hex data file does not have the lines of its picture");
  const std::string_view firstRow = lines[headerLines];
  std::size_t rowWords = 0;
  for (std::size_t at = firstRow.find("0x"); at != std::string_view::npos; at = firstRow.find("0x", at + 2)) ++rowWords;

  const std::string prefix(name);
  const std::string upper = UpperCase(name);
  const std::string guard = upper + "_H";
  std::string out;
  out.reserve(hex.size() + hex.size() / 16 + 4096);
  out += "/* The pixels of a picture for C, written by Tarnwick: the words of its hex data file, whose\n"
         " * header reads:\n *\n";
  for (std::size_t i = 0; i < headerLines; ++i) {
    out += " *   ";
    AppendCommentText(out, lines[i]);
    out += '\n';
  }
  out += " */\n#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n";
  AppendDefine(out, upper + "_WIDTH", static_cast<std::size_t>(picture.Width()), "pixels");
  AppendDefine(out, upper + "_HEIGHT", static_cast<std::size_t>(picture.Height()), "pixels");
  AppendDefine(out, upper + "_ROW_WORDS", rowWords, "words a row, top row first");
  out += '\n';

  // Lines 9 and on of a 4 bpp file are "Entry [i] = 0xFFRRGGBB".
  if (picture.PixelFormat() == pf4bit && data.colourTable && !data.colourTable->empty()) {
    const std::size_t entries = data.colourTable->size();
    out += "static const uint32_t " + prefix + "_palette[" + std::to_string(entries) + "] = {  /* ARGB8888 */\n";
    for (std::size_t i = 0; i < entries; ++i) {
      const std::string_view entry = lines[8 + i];
      out += "  ";
      out += entry.substr(entry.find("= ") + 2);
      out += i + 1 < entries ? ",\n" : "\n";
    }
    out += "};\n\n";
  }

  const char* type = picture.PixelFormat() == pf24bit ? "uint32_t" : "uint8_t";
  out += "static const " + std::string(type) + " " + prefix + "_pixels[" + upper + "_HEIGHT * " + upper +
         "_ROW_WORDS] = {\n";
  for (std::size_t i = headerLines; i < lines.size(); ++i) {
    std::string_view row = lines[i];
    while (row.ends_with(' ')) row.remove_suffix(1);
    out += "  ";
    out += row;
    out += '\n';
  }
  out += "};\n\n#endif /* " + guard + " */\n";
  return out;
}

void WriteCHeaderData(int fd, const std::string& name, const HexData& data, std::string_view cName) {
  const std::string text = FormatCHeader(data, cName);
  WriteAll(fd, name, text.data(), text.size());
}

void WriteCHeader(const std::filesystem::path& path, const HexData& data, std::string_view name) {
  const std::string text = FormatCHeader(data, name);  // refused before any file is created
  FileOutput file(path);
  file.Reserve(text.size());
  WriteAll(file.fd(), file.name(), text.data(), text.size());
  file.Commit();
}

}  // namespace tarnwick::exporting
