// Error diffusion over the rows of a picture, shared by the monochrome and sixteen-colour
// conversions. Internal to the conversions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "convert/conversions.h"

namespace tarnwick {

// Floyd-Steinberg or Atkinson over pixels of `C` channels, row by row from the top, each row from
// the left. The errors are whole numbers of sixteenths (Floyd-Steinberg) or eighths (Atkinson), so
// every result is exact:
//   v = the pixel's value + (carried + half) >> shift   (the carried error rounded, half up)
//   e = v - the chosen value, in whole levels (the quantiser's choice)
//   Floyd-Steinberg: 7e right; 3e below left, 5e below, 1e below right (sixteenths)
//   Atkinson: e to the next two right, below left, below, below right and two below (eighths)
// What would land outside the picture is dropped. The errors of the row being done stay in
// registers (the loops over the channels unrolled, so that their arrays need no memory); those for the rows below are written once each: one buffer of three rows serves the
// whole picture and nothing is allocated per pixel.
template <int C>
class ErrorDiffusion {
 public:
  // Throws std::invalid_argument for a kind that is not error diffusion.
  ErrorDiffusion(Dither kind, int width)
      : kind_(kind), width_(width), rowSize_(static_cast<std::size_t>(width) + 2 * kPad) {
    if (kind != Dither::FloydSteinberg && kind != Dither::Atkinson) throw std::invalid_argument("not an error diffusion");
    buffer_.assign(3 * C * rowSize_, 0);
    for (std::size_t i = 0; i < 3; ++i) rows_[i] = buffer_.data() + (i * rowSize_ + kPad) * C;
  }

  // The next row: `in` holds C values (0 to 255) a pixel, `chosen` receives each pixel's choice.
  // quantise(int v[C], int e[C]) returns the choice for the values v (which it may change, e.g.
  // clamp) and sets the error e it leaves.
  template <typename Quantise>
  void Row(const std::uint8_t* in, std::uint8_t* chosen, Quantise&& quantise) {
    if (kind_ == Dither::FloydSteinberg) {
      FloydSteinbergRow(in, chosen, quantise);
    } else {
      AtkinsonRow(in, chosen, quantise);
    }
  }

 private:
  static constexpr std::size_t kPad = 2;  // room for x - 1, never read

  // One row of errors: the row below's sums replace this row's as they are read.
  template <typename Quantise>
  void FloydSteinbergRow(const std::uint8_t* in, std::uint8_t* chosen, Quantise& quantise) {
    int* errors = rows_[0];
    const int width = width_;
    int right[C] = {};     // for x + 1 of this row
    int belowLeft[C] = {};  // the finished sum for x - 1 of the row below, once 3e is added
    int below[C] = {};      // the sum so far for x of the row below
    for (int x = 0; x < width; ++x, in += C, errors += C) {
      int v[C];
      int e[C];
      #pragma GCC unroll 4
      for (int c = 0; c < C; ++c) v[c] = in[c] + ((errors[c] + right[c] + 8) >> 4);
      chosen[x] = static_cast<std::uint8_t>(quantise(v, e));
      #pragma GCC unroll 4
      for (int c = 0; c < C; ++c) {
        right[c] = 7 * e[c];
        errors[c - C] = belowLeft[c] + 3 * e[c];
        belowLeft[c] = below[c] + 5 * e[c];
        below[c] = e[c];
      }
    }
    for (int c = 0; c < C; ++c) errors[c - C] = belowLeft[c];
  }

  // Three rows of errors, turned after each row: the one read becomes the one two below.
  template <typename Quantise>
  void AtkinsonRow(const std::uint8_t* in, std::uint8_t* chosen, Quantise& quantise) {
    const int* here = rows_[0];
    int* below = rows_[1];
    int* below2 = rows_[2];
    const int width = width_;
    int right[C] = {};      // for x + 1 of this row
    int right2[C] = {};     // for x + 2
    int belowLeft[C] = {};  // this row's share for x - 1 of the row below, but for e
    int belowHere[C] = {};  // this row's share for x of the row below so far
    for (int x = 0; x < width; ++x, in += C, here += C, below += C, below2 += C) {
      int v[C];
      int e[C];
      #pragma GCC unroll 4
      for (int c = 0; c < C; ++c) v[c] = in[c] + ((here[c] + right[c] + 4) >> 3);
      chosen[x] = static_cast<std::uint8_t>(quantise(v, e));
      #pragma GCC unroll 4
      for (int c = 0; c < C; ++c) {
        right[c] = right2[c] + e[c];
        right2[c] = e[c];
        below[c - C] += belowLeft[c] + e[c];
        belowLeft[c] = belowHere[c] + e[c];
        belowHere[c] = e[c];
        below2[c] = e[c];
      }
    }
    for (int c = 0; c < C; ++c) {
      below[c - C] += belowLeft[c];
      rows_[1][c - C] = 0;  // what fell left of the row below, cleared so that it never overflows
    }
    const std::array<int*, 3> turned = {rows_[1], rows_[2], rows_[0]};
    rows_ = turned;
  }

  Dither kind_;
  int width_;
  std::size_t rowSize_;
  std::vector<int> buffer_;
  std::array<int*, 3> rows_{};
};

}  // namespace tarnwick
