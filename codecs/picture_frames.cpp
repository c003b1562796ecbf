// The frames' entries that need no library: the memory form of DecodeGifFrames, and the chunk walk
// that tells an animated PNG.
#include "codecs/picture_frames.h"

#include <array>

#include "codecs/picture_file.h"
#include "picture/image_error.h"

namespace tarnwick {

PictureFrames DecodeGifFrames(std::span<const std::uint8_t> file, const PictureReadOptions& options) {
  MemorySource source(file);
  return DecodeGifFrames(source, options);
}

bool IsAnimatedPng(ByteSource& source) {
  if (PictureFormatOf(source) != PictureFileFormat::Png) return false;
  // The chunks after the signature, each its length, its type, its data and a CRC; acTL must come
  // before the first IDAT. Only the chunks' heads are read, never their data.
  std::uint64_t at = 8;
  for (;;) {
    std::array<std::uint8_t, 8> head{};
    const std::span<std::uint8_t> into(head);
    if (source.size() < at + head.size() || source.readAt(at, std::span(&into, 1)) < head.size()) return false;
    const std::uint64_t length =
        std::uint64_t{head[0]} << 24 | std::uint64_t{head[1]} << 16 | std::uint64_t{head[2]} << 8 | head[3];
    const std::string_view type(reinterpret_cast<const char*>(head.data()) + 4, 4);
    if (type == "acTL") return true;
    if (type == "IDAT" || type == "IEND") return false;
    at += 12 + length;
  }
}

}  // namespace tarnwick
