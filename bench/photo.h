// The photo-like picture of the benchmarks, so that every benchmark measures the same picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "picture/bitmap.h"

namespace tarnwick::bench {

// A smooth plasma plus a little noise, like a photograph: the brightness sweeps the whole range,
// the hue drifts a little around it, and the noise makes neighbours differ by a step or two. It has
// about 220 000 distinct colours at 640 x 480, 590 000 at 1920 x 1080 and 780 000 at 4000 x 3000.
inline TBitmap MakePhoto(int width, int height) {
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(width, height);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> noise(-2, 2);
  auto channel = [&](double c) { return static_cast<std::uint8_t>(std::clamp(c + noise(random), 0.0, 255.0)); };
  // The same plasma at every size, so larger pictures are finer, not busier.
  const double sx = 640.0 / width;
  const double sy = 480.0 / height;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const double u = x * sx;
      const double v = y * sy;
      const double light = 128 + 60 * std::sin(u / 41.0) + 45 * std::sin((u + v) / 67.0);
      row[3 * x + 2] = channel(light + 20 * std::sin(v / 37.0 + 1.0));
      row[3 * x + 1] = channel(light + 20 * std::cos((u - v) / 53.0));
      row[3 * x + 0] = channel(light + 20 * std::sin(std::hypot(u - 320, v - 240) / 29.0));
    }
  }
  return picture;
}

// Every byte of every pixel drawn from `random`: the worst case for counting colours and for
// compressing text, and the batch pictures of the CLI benchmarks.
inline TBitmap MakeNoise(std::mt19937& random, int width, int height) {
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int b = 0; b < 3 * width; ++b) row[b] = static_cast<std::uint8_t>(random());
  }
  return picture;
}

// A 24 bpp picture's rows as RGB, top first, without padding: what the PNG and JPEG encoders take.
inline std::vector<std::uint8_t> RgbRows(const TBitmap& picture) {
  const int width = picture.Width();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(picture.Height()) * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* in = picture.ScanLine(y);
    for (int x = 0; x < width; ++x, out += 3) {
      out[0] = in[3 * x + 2];
      out[1] = in[3 * x + 1];
      out[2] = in[3 * x];
    }
  }
  return rgb;
}

}  // namespace tarnwick::bench
