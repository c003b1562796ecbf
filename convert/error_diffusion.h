// Error diffusion over the rows of a picture, shared by the monochrome and sixteen-colour
// conversions. Internal to the conversions.
#pragma once

#include <algorithm>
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
// What would land outside the picture is dropped. The errors carried along a row stay in registers;
// those for the rows below are summed in a ring of rows, each cleared as it is read, so that one
// buffer serves the whole picture and nothing is allocated per pixel. Since the sums are whole
// numbers, the order in which they are added changes nothing: several rows can be worked together,
// each two pixels behind the one above, which by then has left it all it carries (neither kernel
// reaches further right than one pixel below). Each pixel's choice waits on the one before it in its
// row; rows in step keep several of these chains going at once.
template <int C>
class ErrorDiffusion {
 public:
  // Throws std::invalid_argument for a kind that is not error diffusion.
  ErrorDiffusion(Dither kind, int width)
      : kind_(kind), width_(width), rowSize_(static_cast<std::size_t>(width) + 2 * kPad) {
    if (kind != Dither::FloydSteinberg && kind != Dither::Atkinson) throw std::invalid_argument("not an error diffusion");
    buffer_.assign(std::size_t{kRing} * C * rowSize_, 0);
    for (std::size_t i = 0; i < std::size_t{kRing}; ++i) rows_[i] = buffer_.data() + (i * rowSize_ + kPad) * C;
  }

  // The next row: `in` holds C values (0 to 255) a pixel, `chosen` receives each pixel's choice.
  // quantise(int v[C], int e[C]) returns the choice for the values v (which it may change, e.g.
  // clamp) and sets the error e it leaves.
  template <typename Quantise>
  void Row(const std::uint8_t* in, std::uint8_t* chosen, Quantise&& quantise) {
    Rows<1>({in}, {chosen}, quantise);
  }

  // Every row of a picture `height` rows high, two at a time, each pixel's choice then waiting on
  // its left neighbour's in both: rowIn(y) gives row y's values (asked from the top; the last two
  // asked must stay valid), and emit(y, chosen) takes its choices.
  template <typename RowIn, typename Quantise, typename Emit>
  void AllRows(int height, RowIn&& rowIn, Quantise&& quantise, Emit&& emit) {
    std::array<std::vector<std::uint8_t>, 2> chosen;
    for (std::vector<std::uint8_t>& row : chosen) row.assign(static_cast<std::size_t>(width_), 0);
    for (int y = 0; y < height;) {
      if (y + 2 <= height) {
        const std::uint8_t* upper = rowIn(y);
        Rows<2>({upper, rowIn(y + 1)}, {chosen[0].data(), chosen[1].data()}, quantise);
      } else {
        Row(rowIn(y), chosen[0].data(), quantise);
      }
      for (std::size_t k = 0; k < 2 && y < height; ++k, ++y) emit(y, chosen[k].data());
    }
  }

  // The next kRows rows (1 to 4) together, the same as Row for each in turn.
  template <int kRows, typename Quantise>
  void Rows(const std::array<const std::uint8_t*, kRows>& in, const std::array<std::uint8_t*, kRows>& chosen,
            Quantise&& quantise) {
    static_assert(kRows >= 1 && kRows + 2 <= kRing);
    if (kind_ == Dither::FloydSteinberg) {
      Staggered<Dither::FloydSteinberg, kRows>(in, chosen, quantise);
    } else {
      Staggered<Dither::Atkinson, kRows>(in, chosen, quantise);
    }
  }

 private:
  static constexpr std::size_t kPad = 2;   // room for x - 1 and x + 1 of the row below
  static constexpr int kRing = 6;          // rows of sums: up to 4 worked together and the 2 below

  // One row on its way: its values and choices, the sums carried into it and the two below, and
  // the errors carried along it.
  struct Stream {
    const std::uint8_t* in;
    std::uint8_t* chosen;
    int* here;
    int* below;
    int* below2;
    int right[C] = {};   // for x + 1
    int right2[C] = {};  // for x + 2 (Atkinson)
  };

  // Inlined into the loops, so that the streams' errors stay in registers.
  template <Dither kKind, typename Quantise>
  [[gnu::always_inline]] static void Step(Stream& s, int x, Quantise& quantise) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * C;
    int v[C];
    int e[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
      if constexpr (kKind == Dither::FloydSteinberg) {
        v[c] = s.in[at + c] + ((s.here[at + c] + s.right[c] + 8) >> 4);
      } else {
        v[c] = s.in[at + c] + ((s.here[at + c] + s.right[c] + 4) >> 3);
      }
      s.here[at + c] = 0;
    }
    s.chosen[x] = static_cast<std::uint8_t>(quantise(v, e));
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
      if constexpr (kKind == Dither::FloydSteinberg) {
        s.right[c] = 7 * e[c];
        s.below[at - C + c] += 3 * e[c];
        s.below[at + c] += 5 * e[c];
        s.below[at + C + c] += e[c];
      } else {
        s.right[c] = s.right2[c] + e[c];
        s.right2[c] = e[c];
        s.below[at - C + c] += e[c];
        s.below[at + c] += e[c];
        s.below[at + C + c] += e[c];
        s.below2[at + c] += e[c];
      }
    }
  }

  // kRows rows, row k + 1 two pixels behind row k; then the ring turns by kRows.
  template <Dither kKind, int kRows, typename Quantise>
  void Staggered(const std::array<const std::uint8_t*, kRows>& in, const std::array<std::uint8_t*, kRows>& chosen,
                 Quantise& quantise) {
    constexpr int kLag = 2;
    const int width = width_;
    std::array<Stream, kRows> streams;
    for (std::size_t k = 0; k < kRows; ++k) streams[k] = Stream{in[k], chosen[k], rows_[k], rows_[k + 1], rows_[k + 2]};
    for (int t = 0; t < width + kLag * (kRows - 1); ++t) {
#pragma GCC unroll 4
      for (int k = 0; k < kRows; ++k) {
        const int x = t - kLag * k;
        if (x >= 0 && x < width) Step<kKind>(streams[static_cast<std::size_t>(k)], x, quantise);
      }
    }
    // What fell outside the picture is dropped, so that it never piles up.
    for (int* row : rows_) {
      std::fill(row - kPad * C, row, 0);
      std::fill(row + static_cast<std::ptrdiff_t>(width) * C, row + (static_cast<std::ptrdiff_t>(width) + kPad) * C, 0);
    }
    std::rotate(rows_.begin(), rows_.begin() + kRows, rows_.end());
  }

  Dither kind_;
  int width_;
  std::size_t rowSize_;
  std::vector<int> buffer_;
  std::array<int*, kRing> rows_{};
};

}  // namespace tarnwick
