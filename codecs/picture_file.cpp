// The one entry for reading pictures: the format by signature, then its reader, from memory or
// from any other source read by position.
#include "codecs/picture_file.h"

#include <algorithm>
#include <array>

#include "codecs/picture_decode.h"

namespace tarnwick {

namespace picture {

namespace {

// Picks a decoder from the first bytes of the data and hands it the whole source. A span is
// wrapped in a MemorySource, so both kinds of input go through the same readers. The format found
// is stored before decoding starts, so the caller has it even when decoding throws. Data that
// matches no signature is not refused here but goes to the BMP reader.
TBitmap Decode(ByteSource& source, PictureFileFormat format, const PictureReadOptions& options,
               PixelDataExtent* extent) {
  // Only DecodeBmp is given the extent; for the other formats it is reset, so a reused variable
  // keeps no values from an earlier picture.
  if (extent != nullptr && format != PictureFileFormat::Bmp) *extent = {};
  switch (format) {
    case PictureFileFormat::Png: return DecodePng(source, options);
    case PictureFileFormat::Jpeg: return DecodeJpeg(source, options);
    case PictureFileFormat::Gif: return DecodeGif(source, options);
    case PictureFileFormat::Bmp: break;
  }
  return DecodeBmp(source, options.maxPixelBytes, extent);
}

}  // namespace

}  // namespace picture

const char* PictureFileFormatName(PictureFileFormat format) {
  switch (format) {
    case PictureFileFormat::Png: return "PNG";
    case PictureFileFormat::Jpeg: return "JPEG";
    case PictureFileFormat::Gif: return "GIF";
    case PictureFileFormat::Bmp: break;
  }
  return "BMP";
}

PictureFileFormat PictureFormatOf(ByteSource& source) {
  std::array<std::uint8_t, 8> head{};
  // A source of 3 bytes is asked for 3, not 8; an empty one gives an empty head, which counts as
  // BMP.
  const auto within = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), source.size()));
  const std::span<std::uint8_t> into = std::span(head).first(within);
  const std::uint64_t got = source.readAt(0, std::span(&into, 1));
  return PictureFormatOf(std::span(head).first(static_cast<std::size_t>(got)));
}

PictureFileFormat PictureFormatOf(std::span<const std::uint8_t> head) {
  const auto startsWith = [head](std::initializer_list<std::uint8_t> magic) {
    // The size is tested first because std::equal reads magic.size() bytes of head without
    // checking where it ends.
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (startsWith({0x89, 'P', 'N', 'G'})) return PictureFileFormat::Png;
  if (startsWith({0xFF, 0xD8, 0xFF})) return PictureFileFormat::Jpeg;
  if (startsWith({'G', 'I', 'F', '8'})) return PictureFileFormat::Gif;
  return PictureFileFormat::Bmp;
}

TBitmap DecodePng(std::span<const std::uint8_t> file, const PictureReadOptions& options) {
  MemorySource source(file);
  return picture::DecodePng(source, options);
}

TBitmap DecodeJpeg(std::span<const std::uint8_t> file, const PictureReadOptions& options) {
  MemorySource source(file);
  return picture::DecodeJpeg(source, options);
}

TBitmap DecodeGif(std::span<const std::uint8_t> file, const PictureReadOptions& options) {
  MemorySource source(file);
  return picture::DecodeGif(source, options);
}

TBitmap DecodePicture(std::span<const std::uint8_t> file, const PictureReadOptions& options,
                      PixelDataExtent* extent, PictureFileFormat* format) {
  // first() must not be asked for more than the span holds, hence the smaller count for files
  // under 8 bytes.
  const PictureFileFormat found = PictureFormatOf(file.first(std::min<std::size_t>(file.size(), 8)));
  if (format != nullptr) *format = found;
  MemorySource source(file);
  return picture::Decode(source, found, options, extent);
}

TBitmap DecodePicture(ByteSource& source, const PictureReadOptions& options, PixelDataExtent* extent,
                      PictureFileFormat* format) {
  // The signature is read by position and consumes nothing: a SequentialReader made afterwards
  // still begins at byte 0.
  const PictureFileFormat found = PictureFormatOf(source);
  if (format != nullptr) *format = found;
  return picture::Decode(source, found, options, extent);
}

}  // namespace tarnwick
