// Where pixels live: zeroed blocks, the large ones on huge pages. Internal to the picture model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarnwick {

// Releases a pixel block: unmapped when it was mapped (mappedBytes > 0), freed otherwise.
struct FreePixels {
  FreePixels() noexcept = default;
  explicit FreePixels(std::size_t mapped) noexcept : mappedBytes(mapped) {}
  void operator()(std::uint8_t* p) const noexcept;
  std::size_t mappedBytes = 0;
};

using PixelBlock = std::unique_ptr<std::uint8_t[], FreePixels>;

// A zeroed block of `bytes` bytes. Blocks of 2 MiB and more are mapped on 2 MiB boundaries and
// asked for transparent huge pages: the first touch of fresh memory dominates the cost of loading,
// sizing and copying large pictures (about 10 us per 4 KiB page here), and huge pages make it some
// 40 times cheaper. Under AddressSanitizer every block comes from the heap, where overruns are
// caught. Throws std::bad_alloc.
PixelBlock NewPixelBlock(std::size_t bytes);

}  // namespace tarnwick
