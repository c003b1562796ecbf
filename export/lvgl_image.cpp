/*
 * Turns a laid-out picture into an LVGL 8 or LVGL 9 image, as C source or as binary: a descriptor
 * or header, the palette of an indexed picture, then the rows. LvglProblem decides whether layout,
 * pixel format and size suit the version; LvglImageOf repeats that check, throws on a problem and
 * otherwise collects the header's numbers and the palette. Both writers call LvglImageOf before
 * touching their sink, so a refused picture leaves no partial output. The pixels are not part of
 * LvglImage but are read from the LaidOutPicture a line at a time while writing.
 */
#include "export/lvgl_image.h"

#include <algorithm>
#include <stdexcept>

#include "export/c_header.h"
#include "export/hex_layout.h"
#include "export/hex_text.h"

namespace tarnwick::exporting {

namespace {

// The colour formats, as LVGL 8 (lv_img_cf_t) and LVGL 9 (lv_color_format_t) number them.
struct ColourFormat {
  // The number goes into the binary header; the C source gets the name instead, which the compiler
  // resolves from LVGL's own headers.
  unsigned value;
  std::string_view name;
};
constexpr ColourFormat kV8TrueColor{4, "LV_IMG_CF_TRUE_COLOR"};
constexpr ColourFormat kV8Indexed1{7, "LV_IMG_CF_INDEXED_1BIT"};
constexpr ColourFormat kV8Indexed4{9, "LV_IMG_CF_INDEXED_4BIT"};
constexpr ColourFormat kV9L8{0x06, "LV_COLOR_FORMAT_L8"};
constexpr ColourFormat kV9I1{0x07, "LV_COLOR_FORMAT_I1"};
constexpr ColourFormat kV9I4{0x09, "LV_COLOR_FORMAT_I4"};
constexpr ColourFormat kV9Rgb565{0x12, "LV_COLOR_FORMAT_RGB565"};
constexpr ColourFormat kV9Rgb565Swapped{0x1B, "LV_COLOR_FORMAT_RGB565_SWAPPED"};

constexpr std::uint8_t kV9Magic = 0x19;  // LV_IMAGE_HEADER_MAGIC
// LVGL 8's header holds the width and the height in 11 bits each, LVGL 9's them and the stride in 16.
constexpr long kV8MaxSide = 2047;
constexpr long kV9MaxField = 65535;

std::string_view VersionName(LvglVersion version) { return version == LvglVersion::V8 ? "LVGL 8" : "LVGL 9"; }

// The colour format of a layout of a picture of `bits` per pixel, or why there is none.
struct FormatChoice {
  // Empty when LVGL cannot hold the layout, and then `problem` says why; otherwise `problem` is
  // empty.
  std::optional<ColourFormat> format;
  std::string problem;
};
// `bits` matters for the rows layout alone, since the other layouts fix the size of a pixel
// themselves.
FormatChoice ColourFormatOf(DisplayLayout layout, unsigned bits, LvglVersion version) {
  const bool v8 = version == LvglVersion::V8;
  switch (layout) {
    case DisplayLayout::Rows:
      if (bits == 1) return {v8 ? kV8Indexed1 : kV9I1, {}};
      if (bits == 4) return {v8 ? kV8Indexed4 : kV9I4, {}};
      return {std::nullopt,
              "LVGL's images in the rows layout are indexed (1 and 4 bpp); this picture is 24 bpp: "
              "give --layout rgb565, rgb565-swapped or grey8"};
    case DisplayLayout::Rgb565: return {v8 ? kV8TrueColor : kV9Rgb565, {}};
    // LVGL 8 has one true-colour number for both byte orders, so the image cannot record which it
    // holds: the LVGL build's LV_COLOR_16_SWAP setting has to match.
    case DisplayLayout::Rgb565Swapped: return {v8 ? kV8TrueColor : kV9Rgb565Swapped, {}};
    case DisplayLayout::Grey8:
      if (v8) return {std::nullopt, "LVGL 8 has no grey image format: give grey8 with --lvgl 9, or --layout rgb565"};
      return {kV9L8, {}};
    case DisplayLayout::RowsLsb:
    case DisplayLayout::Pages:
    case DisplayLayout::Grey4: break;
  }
  return {std::nullopt, "LVGL has no image format of the layout " + std::string(LayoutName(layout)) +
                            ": --format lvgl takes rows (1 and 4 bpp pictures), rgb565, rgb565-swapped and grey8"};
}

std::string SizeText(long width, long height) { return std::to_string(width) + " x " + std::to_string(height); }

// Puts the low `bytes` bytes of v, lowest first: 0x1234 in 2 bytes is 0x34, 0x12. Higher bits are
// dropped silently, so callers must have checked the range.
void PutLittleEndian(std::string& out, std::uint32_t v, unsigned bytes) {
  for (unsigned k = 0; k < bytes; ++k) out += static_cast<char>(v >> (8 * k) & 0xFF);
}

void PutByteText(std::string& out, std::uint8_t v) {
  out += "0x";
  out += hex::kHexPairs[v][0];
  out += hex::kHexPairs[v][1];
}

// Writes the rows of `picture` to `sink` as lines of "  0x.., 0x..,\n", one a line of the layout.
void PutRowBytes(hex::TextSink& sink, const LaidOutPicture& picture) {
  std::vector<std::uint8_t> bytes(picture.lineBytes());
  LaidOutPicture::Lines lines = picture.Read();
  for (std::size_t i = 0; i < picture.lines(); ++i) {
    sink.Put("  ");
    lines.LineBytes(i, bytes.data());
    // The value size is 1 in every layout because the array is of uint8_t: a two-byte pixel
    // becomes two texts, in the order the line holds them.
    hex::PutValues(sink, bytes.data(), bytes.size(), 1);
    // The line's last value was put just now, so its ", " is still in the window: keep the ','.
    sink.pos -= 1;
    sink.Put("\n");
  }
}

// Writes every line's bytes to `out` in blocks.
void PutRowBinary(ByteSink& out, const LaidOutPicture& picture) {
  std::vector<std::uint8_t> block;
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  // Room for at least one whole line, however long, so the insert below never has to grow the
  // block.
  block.reserve(std::max(kBlock, picture.lineBytes()));
  std::vector<std::uint8_t> line(picture.lineBytes());
  LaidOutPicture::Lines lines = picture.Read();
  for (std::size_t i = 0; i < picture.lines(); ++i) {
    lines.LineBytes(i, line.data());
    // Written out before the line that would not fit. An empty block has room for any line, so
    // this never writes an empty one.
    if (block.size() + line.size() > block.capacity()) {
      out.Write(block.data(), block.size());
      block.clear();
    }
    block.insert(block.end(), line.begin(), line.end());
  }
  // The last line is still in the block here, as the loop writes only what came before the current
  // line.
  out.Write(block.data(), block.size());
}

}  // namespace

// Returns nullopt when the picture can be written. LayoutProblem goes first, because the depth
// below is dereferenced without a test and so needs a format that has one.
std::optional<std::string> LvglProblem(DisplayLayout layout, TPixelFormat format, int width, int height,
                                       LvglVersion version) {
  if (std::optional<std::string> problem = LayoutProblem(layout, format)) return problem;
  const unsigned bits = BitsPerPixelOf(*DepthOfFormat(format));
  const FormatChoice choice = ColourFormatOf(layout, bits, version);
  if (!choice.format) return choice.problem;
  // A negative side counts as 0 and is refused as a picture without pixels.
  const long w = std::max(width, 0), h = std::max(height, 0);
  if (w == 0 || h == 0) return "LVGL has no image without pixels";
  if (version == LvglVersion::V8) {
    if (w > kV8MaxSide || h > kV8MaxSide)
      return "LVGL 8 holds images of up to 2047 x 2047 pixels; this one is " + SizeText(w, h);
    return std::nullopt;
  }
  // Bytes a row, rounded up for indexed pictures: 10 pixels at 1 bpp give (10 + 7) / 8 = 2. The
  // last case is RGB565 in either byte order, since ColourFormatOf has already refused the
  // remaining layouts.
  const long stride = layout == DisplayLayout::Rows ? (w * static_cast<long>(bits) + 7) / 8
                      : layout == DisplayLayout::Grey8 ? w
                                                       : 2 * w;
  // For RGB565 the stride is the tighter limit: 32767 pixels need 65534 bytes and pass, 32768 need
  // 65536 and do not.
  if (w > kV9MaxField || h > kV9MaxField || stride > kV9MaxField)
    return "LVGL 9 holds images of up to 65535 rows of 65535 bytes; this one is " + SizeText(w, h) + " pixels, " +
           std::to_string(stride) + " bytes a row";
  return std::nullopt;
}

LvglImage LvglImageOf(const LaidOutPicture& picture, LvglVersion version) {
  const PixelRows& rows = picture.picture();
  if (std::optional<std::string> problem =
          LvglProblem(picture.layout(), rows.PixelFormat(), rows.Width(), rows.Height(), version))
    throw std::invalid_argument(*problem);
  const unsigned bits = BitsPerPixelOf(*DepthOfFormat(rows.PixelFormat()));
  // The format is present: LvglProblem has just accepted the same layout, depth and version.
  const ColourFormat format = *ColourFormatOf(picture.layout(), bits, version).format;
  LvglImage image;
  image.colourFormat = format.value;
  image.colourFormatName = format.name;
  image.width = static_cast<std::uint32_t>(rows.Width());
  image.height = static_cast<std::uint32_t>(rows.Height());
  image.stride = static_cast<std::uint32_t>(picture.lineBytes());
  if (picture.layout() == DisplayLayout::Rows) {
    // LVGL finds the rows by skipping 4 bytes for each possible index, so the table has to be
    // complete: 2 entries (8 bytes) at 1 bpp, 16 (64 bytes) at 4 bpp.
    for (const tagPALETTEENTRY& c : IndexColours(rows.Palette(), std::size_t{1} << bits)) {
      image.palette.insert(image.palette.end(), {c.peBlue, c.peGreen, c.peRed, 0xFF});
    }
  }
  // Palette and rows without the header: 10 x 3 pixels at 1 bpp make 8 + 3 * 2 = 14.
  image.dataSize = static_cast<std::uint32_t>(image.palette.size() + picture.DataBytes());
  return image;
}

void WriteLvglC(ByteSink& out, const LaidOutPicture& picture, std::string_view source, std::string_view name,
                LvglVersion version) {
  // The name is pasted into the source as code, for the descriptor and, with "_map" added, for the
  // array.
  if (!IsCIdentifier(name)) throw std::invalid_argument("\"" + std::string(name) + "\" is not a C identifier");
  const LvglImage image = LvglImageOf(picture, version);
  const bool v8 = version == LvglVersion::V8;
  const std::string map = std::string(name) + "_map";

  std::string head = "/* An " + std::string(VersionName(version)) + " image of a picture, written by Tarnwick:\n *\n *   ";
  hex::AppendCommentText(head, std::string(hex::kSourcePrefix) + hex::PrintableText(source));
  head += "\n *   Image width = " + std::to_string(image.width) + " pixels, image height = " +
          std::to_string(image.height) + " pixels\n *   " + std::string(image.colourFormatName) + ": ";
  if (!image.palette.empty()) {
    head += std::to_string(image.palette.size() / 4) + " palette entries (blue, green, red, alpha), then the rows, " +
            std::to_string(image.stride) + " bytes a row\n";
  } else {
    head += "the rows from the top, " + std::to_string(image.stride) + " bytes a row\n";
  }
  // The test of __has_include stands on a line of its own, because a preprocessor without it could
  // not parse the #if. The attribute macros default to nothing, so the array also compiles where
  // LVGL's configuration does not define them.
  head += " */\n"
          "#ifdef __has_include\n"
          "#if __has_include(\"lvgl.h\")\n"
          "#ifndef LV_LVGL_H_INCLUDE_SIMPLE\n"
          "#define LV_LVGL_H_INCLUDE_SIMPLE\n"
          "#endif\n"
          "#endif\n"
          "#endif\n"
          "#if defined(LV_LVGL_H_INCLUDE_SIMPLE)\n"
          "#include \"lvgl.h\"\n"
          "#else\n"
          "#include \"lvgl/lvgl.h\"\n"
          "#endif\n\n"
          "#ifndef LV_ATTRIBUTE_MEM_ALIGN\n#define LV_ATTRIBUTE_MEM_ALIGN\n#endif\n"
          "#ifndef LV_ATTRIBUTE_LARGE_CONST\n#define LV_ATTRIBUTE_LARGE_CONST\n#endif\n\n"
          "static const LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST uint8_t " + map + "[] = {\n";
  // The palette opens the same array as the rows, since the descriptor has a single data pointer.
  // The comma after each entry is right because at least one row follows.
  for (std::size_t i = 0; i < image.palette.size(); i += 4) {
    head += "  ";
    for (std::size_t k = 0; k < 4; ++k) {
      PutByteText(head, image.palette[i + k]);
      head += ", ";
    }
    head += " /* index " + std::to_string(i / 4) + " */\n";
  }

  std::string tail = "};\n\nconst " + std::string(v8 ? "lv_img_dsc_t " : "lv_image_dsc_t ") + std::string(name) + " = {\n";
  if (!v8) tail += "  .header.magic = LV_IMAGE_HEADER_MAGIC,\n";
  tail += "  .header.cf = " + std::string(image.colourFormatName) + ",\n";
  if (v8) {
    tail += "  .header.always_zero = 0,\n  .header.reserved = 0,\n";
  } else {
    tail += "  .header.flags = 0,\n";
  }
  tail += "  .header.w = " + std::to_string(image.width) + ",\n  .header.h = " + std::to_string(image.height) + ",\n";
  if (!v8) tail += "  .header.stride = " + std::to_string(image.stride) + ",\n";
  tail += "  .data_size = " + std::to_string(image.dataSize) + ",\n  .data = " + map + ",\n};\n";

  // Every line is "  ", 6 characters a byte less the last space, and "\n".
  const std::uint64_t lines = picture.lines();
  // A line of 2 bytes is "  0x12, 0x34,\n", 2 * 6 + 2 = 14 characters. The sum is made in 64 bits
  // so that it cannot wrap where size_t has 32.
  out.Reserve(head.size() + lines * (std::uint64_t{picture.lineBytes()} * 6 + 2) + tail.size());
  hex::TextSink sink(out);
  sink.Put(head);
  PutRowBytes(sink, picture);
  sink.Put(tail);
  // TextSink does not write its remaining text when destroyed, so without this the end of the file
  // would be lost.
  sink.Drain();
}

void WriteLvglBinary(ByteSink& out, const LaidOutPicture& picture, LvglVersion version) {
  const LvglImage image = LvglImageOf(picture, version);
  // The header's bytes, 4 for LVGL 8 and 12 for LVGL 9. For LVGL 8, 16 x 8 pixels at 4 bpp pack to
  // 9 | 16 << 10 | 8 << 21 = 0x01004009; the limit of 2047 keeps the width out of the height's
  // bits.
  std::string head;
  if (version == LvglVersion::V8) {
    // lv_img_header_t: cf in bits 0-4, always_zero 5-7, reserved 8-9, w 10-20, h 21-31.
    PutLittleEndian(head, image.colourFormat | image.width << 10 | image.height << 21, 4);
  } else {
    // lv_image_header_t: magic, cf, flags (16 bits), w, h, stride, reserved_2 (16 bits each).
    PutLittleEndian(head, kV9Magic, 1);
    PutLittleEndian(head, image.colourFormat, 1);
    PutLittleEndian(head, 0, 2);
    // The three sizes fit in 16 bits because LvglProblem refused anything above 65535.
    PutLittleEndian(head, image.width, 2);
    PutLittleEndian(head, image.height, 2);
    PutLittleEndian(head, image.stride, 2);
    PutLittleEndian(head, 0, 2);
  }
  // The palette belongs to the image data, so it comes straight after the header and before the
  // first row.
  head.append(image.palette.begin(), image.palette.end());
  out.Reserve(head.size() + picture.DataBytes());
  out.Write(head.data(), head.size());
  PutRowBinary(out, picture);
}

}  // namespace tarnwick::exporting
