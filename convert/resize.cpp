// Resampling. Each side gets a table of taps (the source pixels a new pixel takes and their whole
// weights); a pass over the source rows applies the horizontal table to each row it needs, once,
// and the vertical table combines those rows. Sums stay whole numbers until the one division at
// the end, so the result is the exact fraction rounded, whatever the sizes.
#include "convert/resize.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <vector>

#include "picture/packed_pixels.h"
#include "picture/palette.h"

namespace tarnwick {

namespace {

// Positions and products of large sides need more than 64 bits (a source side of 2^31 pixels in
// units of up to 2^32); only the tables are computed in them, not the pixels.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// One new pixel of one side: source pixels first..last, weights wFirst for first, wLast for last
// and wMid for each pixel between them (first == last: wFirst alone).
struct Tap {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::uint64_t wFirst = 0;
  std::uint64_t wMid = 0;
  std::uint64_t wLast = 0;
};

struct AxisTaps {
  std::vector<Tap> taps;
  std::uint64_t denominator = 1;  // the weights of every tap add up to it
};

// The same map with unit, step and start divided by their common factor: smaller weights, so
// that the sums fit narrower integers.
AxisMap Reduced(AxisMap m) {
  const std::int64_t g = std::gcd(std::gcd(m.unit, m.step), m.start);
  if (g > 1) {
    m.unit /= g;
    m.step /= g;
    m.start /= g;
  }
  return m;
}

AxisTaps SmoothTaps(const AxisMap& map) {
  const AxisMap m = Reduced(map);
  AxisTaps result;
  result.taps.resize(static_cast<std::size_t>(m.count));
  const Int128 unit = m.unit;
  if (m.step >= m.unit) {
    // Shrinking: each source pixel weighs the length of its overlap with the new pixel.
    result.denominator = static_cast<std::uint64_t>(m.step);
    for (std::int64_t i = 0; i < m.count; ++i) {
      const Int128 a = m.start + Int128{i} * m.step;
      const Int128 b = a + m.step;
      Tap& t = result.taps[static_cast<std::size_t>(i)];
      t.first = static_cast<std::int64_t>(a / unit);
      t.last = static_cast<std::int64_t>((b - 1) / unit);
      if (t.first == t.last) {
        t.wFirst = static_cast<std::uint64_t>(m.step);
      } else {
        t.wFirst = static_cast<std::uint64_t>((t.first + 1) * unit - a);
        t.wMid = static_cast<std::uint64_t>(m.unit);
        t.wLast = static_cast<std::uint64_t>(b - t.last * unit);
      }
    }
    return result;
  }
  // Growing: the new pixel's centre (a + step/2) / unit - 1/2 source pixels, here in units of
  // 1/(2 unit), between the centres of two source pixels, or clamped to the first or the last.
  const Int128 twoUnit = 2 * unit;
  result.denominator = static_cast<std::uint64_t>(twoUnit);
  for (std::int64_t i = 0; i < m.count; ++i) {
    const Int128 centre = 2 * (m.start + Int128{i} * m.step) + m.step - m.unit;
    Tap& t = result.taps[static_cast<std::size_t>(i)];
    t.wFirst = result.denominator;
    if (centre <= 0) continue;  // the first pixel
    const auto j = static_cast<std::int64_t>(centre / twoUnit);
    const auto f = static_cast<std::uint64_t>(centre % twoUnit);
    if (j >= m.source - 1) {
      t.first = t.last = m.source - 1;
    } else if (f == 0) {
      t.first = t.last = j;
    } else {
      t.first = j;
      t.last = j + 1;
      t.wFirst = result.denominator - f;
      t.wLast = f;
    }
  }
  return result;
}

// The source pixel under new pixel i's centre (a + step/2) / unit.
std::vector<std::int64_t> NearestTaps(const AxisMap& map) {
  const AxisMap m = Reduced(map);
  std::vector<std::int64_t> taps(static_cast<std::size_t>(m.count));
  for (std::int64_t i = 0; i < m.count; ++i) {
    const Int128 centre2 = 2 * (m.start + Int128{i} * m.step) + m.step;
    taps[static_cast<std::size_t>(i)] = std::min(static_cast<std::int64_t>(centre2 / (2 * Int128{m.unit})), m.source - 1);
  }
  return taps;
}

// The colours of a 1 or 4 bpp picture's indices, as B, G, R; black past the table's end.
std::array<std::array<std::uint8_t, 3>, 16> ColoursOf(const TBitmap& picture) {
  const TPaletteEntries table = IndexColours(picture.Palette(), 16);
  std::array<std::array<std::uint8_t, 3>, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const tagPALETTEENTRY& e = table[i];
    colours[i] = {e.peBlue, e.peGreen, e.peRed};
  }
  return colours;
}

// Source row y as 24 bpp pixels: the row itself, or a 1 or 4 bpp row expanded into `buffer`.
class SourceRows {
 public:
  explicit SourceRows(const TBitmap& source) : source_(source), bits_(static_cast<unsigned>(source.BitsPerPixel())) {
    if (bits_ != 24) {
      colours_ = ColoursOf(source);
      buffer_.resize(3 * static_cast<std::size_t>(source.Width()));
    }
  }

  const std::uint8_t* Row(std::int64_t y) {
    const std::uint8_t* row = source_.ScanLine(static_cast<int>(y));
    if (bits_ == 24) return row;
    const auto width = static_cast<std::size_t>(source_.Width());
    for (std::size_t x = 0; x < width; ++x) std::memcpy(&buffer_[3 * x], colours_[PackedPixel(row, x, bits_)].data(), 3);
    return buffer_.data();
  }

 private:
  const TBitmap& source_;
  unsigned bits_;
  std::array<std::array<std::uint8_t, 3>, 16> colours_{};
  std::vector<std::uint8_t> buffer_;
};

// One source row through the horizontal taps: three sums (B, G, R) per new pixel.
template <typename Acc>
void HorizontalPass(const std::uint8_t* row, const std::vector<Tap>& taps, Acc* out) {
  for (const Tap& t : taps) {
    const std::uint8_t* p = row + 3 * t.first;
    Acc b = static_cast<Acc>(t.wFirst) * p[0];
    Acc g = static_cast<Acc>(t.wFirst) * p[1];
    Acc r = static_cast<Acc>(t.wFirst) * p[2];
    if (t.last != t.first) {
      // The pixels between the ends weigh the same: added first, multiplied once.
      Acc sb = 0, sg = 0, sr = 0;
      const std::uint8_t* end = row + 3 * t.last;
      for (const std::uint8_t* q = p + 3; q < end; q += 3) {
        sb += q[0];
        sg += q[1];
        sr += q[2];
      }
      const auto mid = static_cast<Acc>(t.wMid);
      const auto wLast = static_cast<Acc>(t.wLast);
      b += mid * sb + wLast * end[0];
      g += mid * sg + wLast * end[1];
      r += mid * sr + wLast * end[2];
    }
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out += 3;
  }
}

// The horizontal sums of the last two source rows asked for: a source row shared by two new rows
// (shrinking) or by many (growing) goes through the horizontal pass once.
template <typename Acc>
class RowCache {
 public:
  RowCache(SourceRows& rows, const std::vector<Tap>& taps) : rows_(rows), taps_(taps) {
    for (Slot& s : slots_) s.sums.resize(3 * taps.size());
  }

  const Acc* Sums(std::int64_t y) {
    for (Slot& s : slots_) {
      if (s.y == y) {
        s.used = ++clock_;
        return s.sums.data();
      }
    }
    Slot& s = slots_[0].used <= slots_[1].used ? slots_[0] : slots_[1];
    HorizontalPass(rows_.Row(y), taps_, s.sums.data());
    s.y = y;
    s.used = ++clock_;
    return s.sums.data();
  }

 private:
  struct Slot {
    std::int64_t y = -1;
    std::uint64_t used = 0;
    std::vector<Acc> sums;
  };
  SourceRows& rows_;
  const std::vector<Tap>& taps_;
  std::array<Slot, 2> slots_;
  std::uint64_t clock_ = 0;
};

template <typename Acc>
void Resample(const TBitmap& source, const AxisTaps& xs, const AxisTaps& ys, TBitmap& target, int left, int top) {
  SourceRows rows(source);
  RowCache<Acc> cache(rows, xs.taps);
  const std::size_t n = 3 * xs.taps.size();
  std::vector<Acc> sums(n);
  const Acc denominator = static_cast<Acc>(xs.denominator) * static_cast<Acc>(ys.denominator);
  const Acc half = denominator / 2;
  for (std::size_t j = 0; j < ys.taps.size(); ++j) {
    const Tap& t = ys.taps[j];
    const Acc* h = cache.Sums(t.first);
    const auto wFirst = static_cast<Acc>(t.wFirst);
    for (std::size_t c = 0; c < n; ++c) sums[c] = wFirst * h[c];
    if (t.last != t.first) {
      const auto mid = static_cast<Acc>(t.wMid);
      for (std::int64_t y = t.first + 1; y < t.last; ++y) {
        h = cache.Sums(y);
        for (std::size_t c = 0; c < n; ++c) sums[c] += mid * h[c];
      }
      h = cache.Sums(t.last);
      const auto wLast = static_cast<Acc>(t.wLast);
      for (std::size_t c = 0; c < n; ++c) sums[c] += wLast * h[c];
    }
    std::uint8_t* out = target.ScanLine(top + static_cast<int>(j)) + 3 * static_cast<std::size_t>(left);
    for (std::size_t c = 0; c < n; ++c) out[c] = static_cast<std::uint8_t>((sums[c] + half) / denominator);
  }
}

}  // namespace

void ResizeSmooth(const TBitmap& source, const AxisMap& x, const AxisMap& y, TBitmap& target, int left, int top) {
  if (x.count == 0 || y.count == 0) return;
  const AxisTaps xs = SmoothTaps(x);
  const AxisTaps ys = SmoothTaps(y);
  // The largest sum is 255 times both denominators, plus half of them for the rounding: the
  // narrowest integer that holds it.
  const UInt128 largest = UInt128{256} * xs.denominator * ys.denominator;
  if (largest <= UInt128{UINT32_MAX}) {
    Resample<std::uint32_t>(source, xs, ys, target, left, top);
  } else if (largest <= UInt128{UINT64_MAX}) {
    Resample<std::uint64_t>(source, xs, ys, target, left, top);
  } else {
    Resample<UInt128>(source, xs, ys, target, left, top);
  }
}

void ResizeNearest(const TBitmap& source, const AxisMap& x, const AxisMap& y, TBitmap& target, int left, int top) {
  const std::vector<std::int64_t> xs = NearestTaps(x);
  const std::vector<std::int64_t> ys = NearestTaps(y);
  const auto bits = static_cast<unsigned>(source.BitsPerPixel());
  const bool expand = bits != 24 && target.BitsPerPixel() == 24;
  const auto colours = ColoursOf(source);
  const auto from = static_cast<std::size_t>(left);
  for (std::size_t j = 0; j < ys.size(); ++j) {
    const std::uint8_t* in = source.ScanLine(static_cast<int>(ys[j]));
    std::uint8_t* out = target.ScanLine(top + static_cast<int>(j));
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const auto sx = static_cast<std::size_t>(xs[i]);
      if (bits == 24) {
        std::memcpy(out + 3 * (from + i), in + 3 * sx, 3);
      } else if (expand) {
        std::memcpy(out + 3 * (from + i), colours[PackedPixel(in, sx, bits)].data(), 3);
      } else {
        PutPackedPixel(out, from + i, bits, PackedPixel(in, sx, bits));
      }
    }
  }
}

}  // namespace tarnwick
