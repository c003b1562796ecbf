// Work on a large picture split into bands (of rows, of colour blocks) done side by side, one
// thread per core: each band is worked exactly as one pass would, so the result never depends on
// the number of bands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "codecs/pixel_rows.h"
#include "picture/bitmap.h"

namespace tarnwick {

// The number of bands for `items` items of work: one per core (at most 8), each band at least
// `minItems` items, since a thread costs more than a smaller band saves.
inline unsigned BandsFor(std::uint64_t items, std::uint64_t minItems) {
  const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::uint64_t>(items / std::max<std::uint64_t>(minItems, 1), 1,
                                                         std::min<std::uint64_t>(cores, 8)));
}

// The first item of band `band` of `bands` over `count` items.
inline std::uint64_t BandStart(std::uint64_t count, unsigned band, unsigned bands) {
  return count * band / bands;
}

// work(band, begin, end) for every band of `count` items, the first on the calling thread, the others
// on threads of their own; returns when all are done. When bands throw, the first of them rethrows
// here once every band has ended.
template <typename Work>
void InBands(std::uint64_t count, unsigned bands, Work&& work) {
  bands = static_cast<unsigned>(std::clamp<std::uint64_t>(bands, 1, std::max<std::uint64_t>(count, 1)));
  std::vector<std::exception_ptr> errors(bands);
  const auto run = [&](unsigned band) {
    try {
      work(band, BandStart(count, band, bands), BandStart(count, band + 1, bands));
    } catch (...) {
      errors[band] = std::current_exception();
    }
  };
  {
    // Every thread started is joined, also when starting the next one throws.
    struct Joined {
      std::vector<std::thread> threads;
      ~Joined() {
        for (std::thread& thread : threads) thread.join();
      }
    } joined;
    joined.threads.reserve(bands - 1);
    for (unsigned band = 1; band < bands; ++band) joined.threads.emplace_back(run, band);
    run(0);
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// A band of rows smaller than this many pixels costs more in its thread than it saves.
inline constexpr std::uint64_t kBandPixels = std::uint64_t{1} << 20;

// The number of bands for the rows of a width x height picture.
inline unsigned RowBandsFor(int width, int height) {
  return BandsFor(static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0)),
                  kBandPixels);
}

// work(y, in, out) for every row y of `original` and of `result` (of the same height), the rows of a
// large picture split into bands worked side by side, each band reading its rows as it goes. The
// result's rows, which lie one after another from the top, are made its own before the threads
// start: that (the writable ScanLine) is not for threads.
template <typename Work>
void ForEachRowInBands(const PixelRows& original, TBitmap& result, Work&& work) {
  const int height = result.Height();
  if (height <= 0) return;
  std::uint8_t* const top = result.ScanLine(0);
  const std::size_t stride = result.Stride();
  InBands(static_cast<std::uint64_t>(height), RowBandsFor(original.Width(), height),
          [&](unsigned, std::uint64_t first, std::uint64_t end) {
            PixelRows::Reader rows = original.Read(static_cast<int>(first), static_cast<int>(end));
            for (auto y = static_cast<int>(first); y < static_cast<int>(end); ++y) {
              work(y, rows.Row(y), top + stride * static_cast<std::size_t>(y));
            }
          });
}

}  // namespace tarnwick
