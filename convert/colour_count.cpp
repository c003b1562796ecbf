#include "convert/colour_count.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "convert/bands.h"

namespace tarnwick {

namespace {

constexpr unsigned kBlocks = 32 * 32 * 32;
constexpr std::uint16_t kFullCell = 0xFFFF;

}  // namespace

ColourCube::ColourCube() : index_(kBlocks, nullptr) {}

std::uint16_t* ColourCube::NewBlock(unsigned id) {
  // Blocks are carved from chunks so that one allocation serves many of them.
  if (freeInChunk_ == 0) {
    // Left uninitialised: every block is cleared when it is handed out.
    chunks_.push_back(std::unique_ptr<std::uint16_t[]>(new std::uint16_t[std::size_t{kBlocksPerChunk} * kCellsPerBlock]));
    freeInChunk_ = kBlocksPerChunk;
  }
  std::uint16_t* block = chunks_.back().get() + std::size_t{kBlocksPerChunk - freeInChunk_} * kCellsPerBlock;
  --freeInChunk_;
  std::fill_n(block, kCellsPerBlock, std::uint16_t{0});
  blockIds_.push_back(static_cast<std::uint16_t>(id));
  return block;
}

ColourCount::ColourCount(const PixelRows& picture) : ColourCount(picture, RowBandsFor(picture.Width(), picture.Height())) {}

ColourCount::ColourCount(const PixelRows& picture, unsigned bands) {
  if (picture.BitsPerPixel() != 24) throw std::invalid_argument("ColourCount needs a 24 bpp picture");
  const std::uint64_t height = static_cast<std::uint64_t>(std::max(picture.Height(), 0));
  bands = static_cast<unsigned>(std::clamp<std::uint64_t>(bands, 1, std::max<std::uint64_t>(height, 1)));
  std::vector<ColourCount> later;
  for (unsigned band = 1; band < bands; ++band) later.push_back(ColourCount());
  InBands(height, bands, [&](unsigned band, std::uint64_t begin, std::uint64_t end) {
    (band == 0 ? *this : later[band - 1]).CountRows(picture, static_cast<int>(begin), static_cast<int>(end));
  });
  for (const ColourCount& band : later) Add(band);
}

void ColourCount::CountRows(const PixelRows& picture, int firstRow, int endRow) {
  const int width = picture.Width();
  PixelRows::Reader rows = picture.Read(firstRow, endRow);
  // Room for as many colours as there can be is reserved, not touched, so it costs only what is
  // used and the keys are never moved.
  order_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
      std::uint64_t{1} << 24, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(endRow - firstRow))));
  for (int y = firstRow; y < endRow; ++y) {
    const std::uint8_t* p = rows.Row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      std::uint16_t& cell = cube_.Cell(p[2], p[1], p[0]);
      if (cell == 0) {
        order_.push_back(ColourKey(p[2], p[1], p[0]));
      } else if (cell == kFullCell) {
        // Move the full cell's count aside; the cell restarts at 1, never 0, which means "not met".
        spill_[ColourKey(p[2], p[1], p[0])] += kFullCell;
        cell = 0;
      }
      ++cell;
    }
  }
}

void ColourCount::Add(const ColourCount& later) {
  for (std::size_t i = 0; i < later.order_.size(); ++i) {
    const std::uint32_t key = later.order_[i];
    std::uint16_t& cell = cube_.Cell(KeyRed(key), KeyGreen(key), KeyBlue(key));
    if (cell == 0) order_.push_back(key);
    SetCount(key, cell, std::uint64_t{CountOf(key, cell)} + later.Count(i));
  }
}

// As counting pixel by pixel leaves it: the cell 1 to kFullCell, the rest a multiple of kFullCell
// aside.
void ColourCount::SetCount(std::uint32_t key, std::uint16_t& cell, std::uint64_t count) {
  cell = static_cast<std::uint16_t>((count - 1) % kFullCell + 1);
  const std::uint64_t aside = count - cell;
  if (aside > 0) {
    spill_[key] = static_cast<std::uint32_t>(aside);
  } else if (!spill_.empty()) {
    spill_.erase(key);
  }
}

std::uint32_t ColourCount::CountOf(std::uint32_t key, std::uint16_t cell) const {
  std::uint32_t count = cell;
  if (cell != 0 && !spill_.empty()) {
    if (auto it = spill_.find(key); it != spill_.end()) count += it->second;
  }
  return count;
}

std::uint32_t ColourCount::Count(std::size_t i) const {
  const std::uint32_t key = order_[i];
  return CountOf(key, cube_.UsedCell(KeyRed(key), KeyGreen(key), KeyBlue(key)));
}

std::vector<ColourOccurrence> ColourCount::Table() const {
  std::vector<ColourOccurrence> table;
  table.reserve(order_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) table.push_back({order_[i], Count(i)});
  return table;
}

std::vector<ColourOccurrence> CountColours(const PixelRows& picture) { return ColourCount(picture).Table(); }

}  // namespace tarnwick
