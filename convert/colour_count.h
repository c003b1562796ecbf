// Counting the colours of a 24 bpp picture in the order they first appear, and choosing the most
// frequent ones. Qt-free.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "codecs/pixel_rows.h"
#include "picture/bitmap.h"

namespace tarnwick {

// A colour key: blue << 24 | green << 16 | red << 8 | $FF. Only compared and decoded.
constexpr std::uint32_t ColourKey(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (std::uint32_t{blue} << 24) | (std::uint32_t{green} << 16) | (std::uint32_t{red} << 8) | 0xFFu;
}
constexpr std::uint8_t KeyRed(std::uint32_t key) { return static_cast<std::uint8_t>(key >> 8); }
constexpr std::uint8_t KeyGreen(std::uint32_t key) { return static_cast<std::uint8_t>(key >> 16); }
constexpr std::uint8_t KeyBlue(std::uint32_t key) { return static_cast<std::uint8_t>(key >> 24); }

// One distinct colour of a picture.
struct ColourOccurrence {
  std::uint32_t key;     // its key
  std::uint32_t pixels;  // its number of pixels; 0 once the selection has taken it
  friend bool operator==(const ColourOccurrence&, const ColourOccurrence&) = default;
};

// One 16-bit cell per 24-bit colour, all 0 at first. The colour cube is cut into 8 x 8 x 8 blocks
// that are allocated when a colour of theirs is first used: the colours of a photograph crowd into
// a small part of the cube, so few blocks are ever touched (fresh memory is slow to touch), and a
// pixel costs one lookup in a small index and one in a block whatever the number of colours.
// A colour never counted reads as 0, so that a pass over a file that changed since it was counted
// cannot go astray.
class ColourCube {
 public:
  ColourCube();

  // The cell of a colour, allocating its block when needed.
  std::uint16_t& Cell(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint16_t*& block = index_[BlockOf(red, green, blue)];
    if (block == nullptr) block = NewBlock(BlockOf(red, green, blue));
    return block[CellOf(red, green, blue)];
  }

  // The cell of a colour, 0 for one never given a cell.
  std::uint16_t UsedCell(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
    const std::uint16_t* block = index_[BlockOf(red, green, blue)];
    return block == nullptr ? 0 : block[CellOf(red, green, blue)];
  }

  // f(red, green, blue, cell&) for every cell that is not 0, in no particular order.
  template <typename F>
  void ForEachUsedCell(F&& f) {
    ForEachUsedCell(0, blockIds_.size(), f);
  }

  // The number of blocks in use, and the same for the cells of blocks [first, end) of them, so that
  // parts of the cube can be worked side by side.
  std::size_t UsedBlocks() const { return blockIds_.size(); }
  template <typename F>
  void ForEachUsedCell(std::size_t first, std::size_t end, F&& f) {
    for (std::size_t b = first; b < end; ++b) {
      const unsigned id = blockIds_[b];
      std::uint16_t* cells = index_[id];
      for (unsigned c = 0; c < kCellsPerBlock; ++c) {
        if (cells[c] == 0) continue;
        f(static_cast<std::uint8_t>((id >> 10) << 3 | c >> 6),
          static_cast<std::uint8_t>((id >> 5 & 31) << 3 | (c >> 3 & 7)),
          static_cast<std::uint8_t>((id & 31) << 3 | (c & 7)), cells[c]);
      }
    }
  }

 private:
  static constexpr unsigned kCellsPerBlock = 512;
  static constexpr unsigned kBlocksPerChunk = 64;

  static unsigned BlockOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (unsigned{r} >> 3) << 10 | (unsigned{g} >> 3) << 5 | unsigned{b} >> 3;
  }
  static unsigned CellOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (unsigned{r} & 7) << 6 | (unsigned{g} & 7) << 3 | (unsigned{b} & 7);
  }
  std::uint16_t* NewBlock(unsigned id);

  std::vector<std::uint16_t*> index_;    // 32768 blocks, nullptr until used
  std::vector<std::uint16_t> blockIds_;  // the blocks in use
  std::vector<std::unique_ptr<std::uint16_t[]>> chunks_;
  unsigned freeInChunk_ = 0;
};

// The colours of a 24 bpp picture counted: every distinct colour once, in the order in which a scan
// of the rows from the top, each from the left, first meets it, with its number of pixels. This is
// exactly the table that searching the entries linearly for every pixel builds, in time that does
// not grow with the number of colours: every count sits in the colour's own cell of a cube.
class ColourCount {
 public:
  // Throws std::invalid_argument unless the picture's rows hold 24 bits per pixel. A large picture
  // is counted in bands of rows side by side, one thread per core, and the bands' counts are added
  // in the order of the rows: the table is the one a single scan gives.
  explicit ColourCount(const PixelRows& picture);
  // The same in `bands` bands (at least 1), whatever the picture's size.
  ColourCount(const PixelRows& picture, unsigned bands);

  // The number of distinct colours.
  std::size_t size() const { return order_.size(); }
  // The key of the colour met i-th (from 0) and its number of pixels.
  std::uint32_t Key(std::size_t i) const { return order_[i]; }
  std::uint32_t Count(std::size_t i) const;

  // The whole table, entry i the colour met i-th.
  std::vector<ColourOccurrence> Table() const;

  // The cube, whose cells hold the counts modulo the spill kept aside; its cells may be reused
  // once the counts are no longer needed.
  ColourCube& Cube() { return cube_; }

 private:
  ColourCount() = default;
  void CountRows(const PixelRows& picture, int firstRow, int endRow);
  // Adds the count of the rows after this one's: its colours met here keep their place, the others
  // follow in its order.
  void Add(const ColourCount& later);
  void SetCount(std::uint32_t key, std::uint16_t& cell, std::uint64_t count);
  // The whole count of a colour whose cell holds `cell`: the cell and what was set aside.
  std::uint32_t CountOf(std::uint32_t key, std::uint16_t cell) const;

  ColourCube cube_;
  std::vector<std::uint32_t> order_;  // the keys in order of first appearance
  // A cell holds 16 bits: a colour with more pixels than that keeps the rest here, by key.
  std::unordered_map<std::uint32_t, std::uint32_t> spill_;
};

// The colour-count table of a 24 bpp picture (see ColourCount). Throws std::invalid_argument
// unless the picture's rows hold 24 bits per pixel.
std::vector<ColourOccurrence> CountColours(const PixelRows& picture);

// The positions of the `k` most frequent of `n` colours (fewer when n < k), most frequent first;
// among equal counts the one met first (the lower position) comes first. countOf(i) is the count
// of position i, at least 1. The same choice as k passes over the table that each take the first
// entry of the highest count and set it to 0, made in one pass.
template <typename CountOf>
std::vector<std::size_t> SelectMostFrequent(std::size_t n, std::size_t k, CountOf&& countOf) {
  k = std::min(k, n);
  struct Chosen {
    std::size_t position;
    std::uint32_t count;
  };
  std::vector<Chosen> chosen;  // best first
  chosen.reserve(k + 1);
  for (std::size_t i = 0; i < n && k > 0; ++i) {
    const std::uint32_t count = countOf(i);
    if (chosen.size() == k && count <= chosen.back().count) continue;
    // After every earlier entry of the same count: the one met first ranks higher.
    auto at = std::upper_bound(chosen.begin(), chosen.end(), count,
                               [](std::uint32_t value, const Chosen& c) { return value > c.count; });
    chosen.insert(at, {i, count});
    if (chosen.size() > k) chosen.pop_back();
  }
  std::vector<std::size_t> positions;
  for (const Chosen& c : chosen) positions.push_back(c.position);
  return positions;
}

}  // namespace tarnwick
