// The frames' entries that need no library: the memory form of DecodeGifFrames, and the chunk walk
// that tells an animated PNG.
#include "codecs/picture_frames.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "codecs/picture_decode.h"
#include "codecs/picture_file.h"
#include "picture/image_error.h"

namespace tarnwick {

namespace picture {

namespace {

// Packs a 24 bpp pixel, stored blue first, as 0xRRGGBB: bytes 10 20 30 give 0x302010. The top byte
// stays 0.
std::uint32_t KeyAt(const std::uint8_t* row, std::size_t x) {
  return std::uint32_t{row[3 * x + 2]} << 16 | std::uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
}

}  // namespace

// The frames must be 24 bpp, and `order` holds keys as KeyAt makes them. One pass collects the
// colours of all frames; only if they number at most 16 does a second rewrite every frame with one
// shared palette. Otherwise the frames stay untouched.
void HoldInFewestBits(std::vector<TBitmap>& frames, const std::vector<std::uint32_t>& order) {
  std::vector<std::uint32_t> colours;  // first met order, at most 17
  const auto indexOf = [&colours](std::uint32_t key) -> std::size_t {
    return static_cast<std::size_t>(std::find(colours.begin(), colours.end(), key) - colours.begin());
  };
  for (const TBitmap& frame : frames) {
    for (int y = 0; y < frame.Height() && colours.size() <= 16; ++y) {
      const std::uint8_t* row = frame.ScanLine(y);
      // No key reaches this value, so each row's first pixel is always looked up; later runs of
      // one colour skip the search.
      std::uint32_t last = 0xFFFFFFFF;
      for (std::size_t x = 0; x < static_cast<std::size_t>(frame.Width()); ++x) {
        const std::uint32_t key = KeyAt(row, x);
        if (key == last) continue;
        last = key;
        if (indexOf(key) == colours.size()) colours.push_back(key);
        // The seventeenth colour settles the answer: the row loop's condition then fails for this
        // frame and for those that follow.
        if (colours.size() > 16) break;
      }
    }
  }
  if (colours.size() > 16) return;
  // With four colours in `order`, its third ranks 2, while a colour missing from it and met second
  // ranks 4 + 1 = 5.
  const auto rank = [&](std::uint32_t key) -> std::size_t {
    const auto at = std::find(order.begin(), order.end(), key);
    return at != order.end() ? static_cast<std::size_t>(at - order.begin()) : order.size() + indexOf(key);
  };
  // A copy is sorted because rank searches `colours` through indexOf, whose answers must not move
  // during the sort.
  std::vector<std::uint32_t> ordered = colours;
  std::stable_sort(ordered.begin(), ordered.end(), [&](std::uint32_t a, std::uint32_t b) { return rank(a) < rank(b); });
  // From here indexOf gives a colour's palette index, which the packing below relies on.
  colours = ordered;
  TPaletteEntries palette;
  for (const std::uint32_t key : colours) {
    palette.push_back({static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                       static_cast<std::uint8_t>(key), 0});
  }
  const unsigned bits = BitsForPalette(palette.size());
  for (TBitmap& frame : frames) {
    TBitmap held = NewPicture(frame.Width(), frame.Height(), bits, palette);
    for (int y = 0; y < frame.Height(); ++y) {
      const std::uint8_t* in = std::as_const(frame).ScanLine(y);
      std::uint8_t* out = held.ScanLine(y);
      for (std::size_t x = 0; x < static_cast<std::size_t>(frame.Width()); ++x) {
        PutPackedPixel(out, x, bits, static_cast<unsigned>(indexOf(KeyAt(in, x))));
      }
    }
    // Replacing frames one by one avoids holding a second full set of them.
    frame = std::move(held);
  }
}

}  // namespace picture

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
    // A file that ends before another whole chunk head counts as not animated, with no error.
    if (source.size() < at + head.size() || source.readAt(at, std::span(&into, 1)) < head.size()) return false;
    const std::uint64_t length =
        std::uint64_t{head[0]} << 24 | std::uint64_t{head[1]} << 16 | std::uint64_t{head[2]} << 8 | head[3];
    const std::string_view type(reinterpret_cast<const char*>(head.data()) + 4, 4);
    if (type == "acTL") return true;
    if (type == "IDAT" || type == "IEND") return false;
    // The 12 are length, type and CRC, 4 bytes each: a first chunk with 13 data bytes moves `at`
    // from 8 to 33. It grows each time, so the walk ends.
    at += 12 + length;
  }
}

PictureFrames DecodePictureFrames(ByteSource& source, const PictureReadOptions& options, PixelDataExtent* extent,
                                  PictureFileFormat* format) {
  const PictureFileFormat kind = PictureFormatOf(source);
  // Set before any decoding, so the caller has the format even if that throws.
  if (format != nullptr) *format = kind;
  if (kind == PictureFileFormat::Gif) {
    if (extent != nullptr) *extent = {};
    return DecodeGifFrames(source, options);
  }
  if (IsAnimatedPng(source)) {
    if (extent != nullptr) *extent = {};
    return DecodeApngFrames(source, options);
  }
  PictureFrames frames;
  frames.pictures.push_back(DecodePicture(source, options, extent, format));
  // Keeps one delay for each picture.
  frames.delaysMs.push_back(0);
  return frames;
}

}  // namespace tarnwick
