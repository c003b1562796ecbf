// A small animated GIF built for the tests, whose frames exercise every disposal method, a
// transparent colour and frame offsets, with the frames a browser shows for it, worked out by hand.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/picture_encoders.h"

namespace tarnwick::testing {

// An 8 x 4 screen and a global table of 32 colours, colour i = (8 i, 255 - 8 i, 5 i); with the white
// background that makes 33 colours, so the frames are held in 24 bpp. Four images:
// 1. the whole screen, pixel (x, y) colour 8 y + x; kept (disposal 1); 100 ms;
// 2. 3 x 2 at (2, 1), colour 31 transparent: 20 31 21 / 22 23 31; back to the background after it
//    (disposal 2); no delay;
// 3. 2 x 1 at (0, 0): 24 25; the screen as before it afterwards (disposal 3); 50 ms;
// 4. 1 x 1 at (7, 3): 26 (disposal 0); 70 ms.
inline constexpr int kAnimationWidth = 8;
inline constexpr int kAnimationHeight = 4;

inline std::array<std::uint8_t, 3> AnimationColour(int i) {
  return {static_cast<std::uint8_t>(8 * i), static_cast<std::uint8_t>(255 - 8 * i), static_cast<std::uint8_t>(5 * i)};
}

inline GifContent DisposalsGif() {
  GifContent gif;
  gif.width = kAnimationWidth;
  gif.height = kAnimationHeight;
  for (int i = 0; i < 32; ++i) gif.colours.push_back(AnimationColour(i));
  GifImage whole{0, 0, 8, 4, false, {}, -1, {}};
  for (int i = 0; i < 32; ++i) whole.pixels.push_back(static_cast<std::uint8_t>(i));
  whole.disposal = DISPOSE_DO_NOT;
  whole.delay = 10;
  GifImage holed{2, 1, 3, 2, false, {}, 31, {20, 31, 21, 22, 23, 31}};
  holed.disposal = DISPOSE_BACKGROUND;
  GifImage corner{0, 0, 2, 1, false, {}, -1, {24, 25}};
  corner.disposal = DISPOSE_PREVIOUS;
  corner.delay = 5;
  GifImage last{7, 3, 1, 1, false, {}, -1, {26}};
  last.delay = 7;
  gif.images = {whole, holed, corner, last};
  return gif;
}

inline constexpr std::uint32_t kAnimationDelaysMs[] = {100, 0, 50, 70};

// The frames a browser shows over a white page: each pixel 0xRRGGBB, rows from the top.
inline std::vector<std::vector<std::uint32_t>> DisposalsGifFrames() {
  const auto rgb = [](int i) {
    const auto c = AnimationColour(i);
    return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
  };
  const auto at = [](int x, int y) { return static_cast<std::size_t>(y * kAnimationWidth + x); };
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  std::vector<std::uint32_t> first;
  for (int i = 0; i < 32; ++i) first.push_back(rgb(i));
  std::vector<std::uint32_t> second = first;  // drawn over the first; the transparent pixels keep it
  second[at(2, 1)] = rgb(20);
  second[at(4, 1)] = rgb(21);
  second[at(2, 2)] = rgb(22);
  second[at(3, 2)] = rgb(23);
  std::vector<std::uint32_t> cleared = second;  // its area back to the background
  for (int y = 1; y <= 2; ++y) {
    for (int x = 2; x <= 4; ++x) cleared[at(x, y)] = kWhite;
  }
  std::vector<std::uint32_t> third = cleared;
  third[at(0, 0)] = rgb(24);
  third[at(1, 0)] = rgb(25);
  std::vector<std::uint32_t> fourth = cleared;  // the third image undone
  fourth[at(7, 3)] = rgb(26);
  return {first, second, third, fourth};
}

}  // namespace tarnwick::testing
