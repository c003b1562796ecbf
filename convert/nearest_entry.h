// The nearest entry of the sixteen-colour table: the search of all 16 entries and the cache of its
// choices that error diffusion asks. Internal to the conversions (and their tests).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "picture/simd.h"

#if defined(TARNWICK_SSE2_PATHS)
#include <emmintrin.h>
#endif

namespace tarnwick {

constexpr int kTableSize = 16;

// The table's colours, one array per channel, so that the 16 distances of a colour are worked out
// side by side.
struct TableChannels {
  std::array<int, kTableSize> red, green, blue;
};

// The table entry for (r, g, b): the smallest squared distance, a later entry winning a tie. All 16
// distances are worked side by side with no branch: each distance becomes the key 16 d + 15 - i,
// whose least value is the smallest distance's last entry. The table may be in levels times 2, the
// colours asked for then lying in 0 .. 510: the keys stay below 2^24.
class TableSearch {
 public:
  explicit TableSearch(const TableChannels& table) : table_(table) {
#if defined(TARNWICK_SSE2_PATHS)
    for (int j = 0; j < kTableSize / 4; ++j) {
      const auto e = [&](const std::array<int, kTableSize>& channel, int k) { return channel[static_cast<std::size_t>(4 * j + k)]; };
      // Lane pairs (red, green) and (blue, 0) of entries 4j .. 4j + 3, for one multiply-add each.
      redGreen_[j] = _mm_setr_epi16(static_cast<short>(e(table.red, 0)), static_cast<short>(e(table.green, 0)),
                                    static_cast<short>(e(table.red, 1)), static_cast<short>(e(table.green, 1)),
                                    static_cast<short>(e(table.red, 2)), static_cast<short>(e(table.green, 2)),
                                    static_cast<short>(e(table.red, 3)), static_cast<short>(e(table.green, 3)));
      blue_[j] = _mm_setr_epi32(e(table.blue, 0), e(table.blue, 1), e(table.blue, 2), e(table.blue, 3));
      order_[j] = _mm_setr_epi32(15 - 4 * j, 14 - 4 * j, 13 - 4 * j, 12 - 4 * j);
    }
#endif
  }

  int operator()(int r, int g, int b) const {
#if defined(TARNWICK_SSE2_PATHS)
    const __m128i redGreen = _mm_set1_epi32(r | g << 16);
    const __m128i blue = _mm_set1_epi32(b);
    __m128i keys[kTableSize / 4];
    for (int j = 0; j < kTableSize / 4; ++j) {
      const __m128i dRedGreen = _mm_sub_epi16(redGreen, redGreen_[j]);
      const __m128i dBlue = _mm_sub_epi16(blue, blue_[j]);  // (db, 0) lane pairs
      const __m128i d = _mm_add_epi32(_mm_madd_epi16(dRedGreen, dRedGreen), _mm_madd_epi16(dBlue, dBlue));
      keys[j] = _mm_or_si128(_mm_slli_epi32(d, 4), order_[j]);
    }
    __m128i least = Least(Least(keys[0], keys[1]), Least(keys[2], keys[3]));
    least = Least(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = Least(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
    return 15 - (_mm_cvtsi128_si32(least) & 15);
#else
    int best = std::numeric_limits<int>::max();
    int index = 0;
    for (int i = 0; i < kTableSize; ++i) {
      const int d = (b - table_.blue[i]) * (b - table_.blue[i]) + (g - table_.green[i]) * (g - table_.green[i]) +
                    (r - table_.red[i]) * (r - table_.red[i]);
      index = d <= best ? i : index;
      best = std::min(best, d);
    }
    return index;
#endif
  }

  const TableChannels& Table() const { return table_; }

 private:
#if defined(TARNWICK_SSE2_PATHS)
  // SSE2 has no 32-bit minimum: the lesser of two keys by comparison.
  static __m128i Least(__m128i a, __m128i b) {
    const __m128i aLess = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aLess, a), _mm_andnot_si128(aLess, b));
  }
  __m128i redGreen_[kTableSize / 4], blue_[kTableSize / 4], order_[kTableSize / 4];
#endif
  TableChannels table_;
};

// The search's choice for every colour of a 4 x 4 x 4 cell of the colour cube, worked out the first
// time a colour of the cell is asked for. Error diffusion asks for one colour after another, each
// depending on the last choice: a look-up keeps that chain short where the search would not. A cell's
// 64 choices fill one cache line of a table over the whole cube, of which only the pages of cells
// asked for are ever touched, so that a picture's colours stay few lines apart.
class CellCache {
 public:
  explicit CellCache(const TableSearch& search)
      : search_(search), choices_(new std::uint8_t[kColours]), filled_(kCells / 64, 0) {}

  [[gnu::always_inline]] int operator()(int r, int g, int b) {
    const auto cell = static_cast<std::size_t>((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2));
    if ((filled_[cell / 64] >> (cell % 64) & 1) == 0) Fill(cell);
    return choices_[cell << 6 | static_cast<std::size_t>((r & 3) << 4 | (g & 3) << 2 | (b & 3))];
  }

 private:
  static constexpr std::size_t kColours = std::size_t{1} << 24;
  static constexpr std::size_t kCells = kColours / 64;

  // Kept out of line: the look-up it guards is the step of the error chain. Most cells lie within
  // one entry's reach: an entry farther from every colour of the cell than another entry's farthest
  // point can be nearest, or tie, nowhere in it, and when a single entry is left the cell is that
  // entry throughout.
  [[gnu::noinline]] void Fill(std::size_t cell) {
    const std::array<int, 3> low = {static_cast<int>(cell >> 12) << 2, static_cast<int>(cell >> 6 & 63) << 2,
                                    static_cast<int>(cell & 63) << 2};
    const TableChannels& table = search_.Table();
    std::array<int, kTableSize> nearest{};
    int bound = std::numeric_limits<int>::max();  // the least farthest distance
    for (std::size_t i = 0; i < kTableSize; ++i) {
      const std::array<int, 3> entry = {table.red[i], table.green[i], table.blue[i]};
      int near = 0;
      int far = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const int high = low[c] + 3;
        const int gap = entry[c] < low[c] ? low[c] - entry[c] : entry[c] > high ? entry[c] - high : 0;
        const int reach = std::max(entry[c] - low[c], high - entry[c]);
        near += gap * gap;
        far += reach * reach;
      }
      nearest[i] = near;
      bound = std::min(bound, far);
    }
    int candidates = 0;
    int only = 0;
    for (int i = 0; i < kTableSize; ++i) {
      if (nearest[static_cast<std::size_t>(i)] <= bound) {
        ++candidates;
        only = i;
      }
    }
    std::uint8_t* out = choices_.get() + (cell << 6);
    if (candidates == 1) {
      std::fill(out, out + 64, static_cast<std::uint8_t>(only));
    } else {
      for (int r = low[0]; r < low[0] + 4; ++r) {
        for (int g = low[1]; g < low[1] + 4; ++g) {
          for (int b = low[2]; b < low[2] + 4; ++b) *out++ = static_cast<std::uint8_t>(search_(r, g, b));
        }
      }
    }
    filled_[cell / 64] |= std::uint64_t{1} << (cell % 64);
  }

  const TableSearch& search_;
  std::unique_ptr<std::uint8_t[]> choices_;  // cell-major; only the cells marked filled are written
  std::vector<std::uint64_t> filled_;       // one bit a cell
};

}  // namespace tarnwick
