// Animated PNGs built for the tests: each frame encoded by libspng as a PNG of its own, whose
// IDAT data becomes the frame's data (IDAT for the first frame, fdAT for the others).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/picture_encoders.h"
#include "tests/support/png_chunks.h"

namespace tarnwick::testing {

struct ApngFrame {
  std::uint32_t left = 0, top = 0;
  std::uint16_t delayNumerator = 0, delayDenominator = 0;
  std::uint8_t dispose = 0, blend = 0;
  PngContent picture;  // its size is the frame's; the first frame's is the canvas's too
};

// The data of every chunk of `type` in an encoded PNG, one after another.
inline std::vector<std::uint8_t> ChunksData(const std::vector<std::uint8_t>& png, const char* type) {
  std::vector<std::uint8_t> out;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                                 std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
      out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                 png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
  }
  return out;
}

// An APNG of `frames` on a canvas of the first frame's size, the first frame its default image.
inline std::vector<std::uint8_t> EncodeApng(const std::vector<ApngFrame>& frames) {
  const auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::vector<std::uint8_t> first = EncodePng(frames.front().picture);
  std::vector<std::uint8_t> out(first.begin(), first.begin() + 33);  // signature and IHDR
  std::vector<std::uint8_t> control;
  be32(control, static_cast<std::uint32_t>(frames.size()));
  be32(control, 0);
  const auto put = [&out](const std::vector<std::uint8_t>& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
  put(PngChunk("acTL", control));
  std::uint32_t sequence = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ApngFrame& f = frames[i];
    std::vector<std::uint8_t> fctl;
    be32(fctl, sequence++);
    be32(fctl, f.picture.width);
    be32(fctl, f.picture.height);
    be32(fctl, f.left);
    be32(fctl, f.top);
    fctl.push_back(static_cast<std::uint8_t>(f.delayNumerator >> 8));
    fctl.push_back(static_cast<std::uint8_t>(f.delayNumerator));
    fctl.push_back(static_cast<std::uint8_t>(f.delayDenominator >> 8));
    fctl.push_back(static_cast<std::uint8_t>(f.delayDenominator));
    fctl.push_back(f.dispose);
    fctl.push_back(f.blend);
    put(PngChunk("fcTL", fctl));
    const std::vector<std::uint8_t> data = ChunksData(i == 0 ? first : EncodePng(f.picture), "IDAT");
    if (i == 0) {
      put(PngChunk("IDAT", data));
    } else {
      std::vector<std::uint8_t> fdat;
      be32(fdat, sequence++);
      fdat.insert(fdat.end(), data.begin(), data.end());
      put(PngChunk("fdAT", fdat));
    }
  }
  put(PngChunk("IEND", {}));
  return out;
}

// A 4 x 2 APNG of four RGBA frames, every dispose_op and blend_op among them:
// 1. the whole canvas red, its last pixel transparent; none, source; 1/10 s;
// 2. 2 x 1 at (1, 0): blue, then green at alpha 128; background, over; 0/0;
// 3. 1 x 1 at (0, 1): a transparent pixel; previous, source; 3/100 s;
// 4. 1 x 1 at (3, 0): black; none, source; 1/3 s.
inline std::vector<std::uint8_t> DisposalsApng() {
  const auto rgba = [](std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rows) {
    PngContent p;
    p.width = w;
    p.height = h;
    p.colourType = 6;
    p.rows = std::move(rows);
    return p;
  };
  std::vector<std::uint8_t> reds;
  for (int i = 0; i < 8; ++i) reds.insert(reds.end(), {255, 0, 0, static_cast<std::uint8_t>(i == 7 ? 0 : 255)});
  return EncodeApng({
      {0, 0, 1, 10, 0, 0, rgba(4, 2, reds)},
      {1, 0, 0, 0, 1, 1, rgba(2, 1, {0, 0, 255, 255, 0, 255, 0, 128})},
      {0, 1, 3, 100, 2, 0, rgba(1, 1, {9, 9, 9, 0})},
      {3, 0, 1, 3, 0, 0, rgba(1, 1, {0, 0, 0, 255})},
  });
}

}  // namespace tarnwick::testing
