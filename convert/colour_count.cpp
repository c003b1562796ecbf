#include "convert/colour_count.h"

#include <stdexcept>

namespace tarnwick {

namespace {

constexpr unsigned kBlocks = 32 * 32 * 32;
constexpr std::uint16_t kFullCell = 0xFFFF;

}  // namespace

ColourCube::ColourCube() : index_(kBlocks, nullptr) {}

std::uint16_t* ColourCube::NewBlock(unsigned id) {
  // Blocks are carved from chunks so that one allocation serves many of them.
  if (freeInChunk_ == 0) {
    chunks_.push_back(std::make_unique_for_overwrite<std::uint16_t[]>(std::size_t{kBlocksPerChunk} * kCellsPerBlock));
    freeInChunk_ = kBlocksPerChunk;
  }
  std::uint16_t* block = chunks_.back().get() + std::size_t{kBlocksPerChunk - freeInChunk_} * kCellsPerBlock;
  --freeInChunk_;
  std::fill_n(block, kCellsPerBlock, std::uint16_t{0});
  blockIds_.push_back(static_cast<std::uint16_t>(id));
  return block;
}

ColourCount::ColourCount(const TBitmap& picture) {
  if (picture.BitsPerPixel() != 24) throw std::invalid_argument("ColourCount needs a 24 bpp picture");
  const int width = picture.Width();
  const int height = picture.Height();
  // Room for as many colours as there can be is reserved, not touched, so it costs only what is
  // used and the keys are never moved.
  order_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
      std::uint64_t{1} << 24, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height))));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = picture.ScanLine(y);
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

std::uint32_t ColourCount::Count(std::size_t i) const {
  const std::uint32_t key = order_[i];
  std::uint32_t count = cube_.UsedCell(KeyRed(key), KeyGreen(key), KeyBlue(key));
  if (!spill_.empty()) {
    if (auto it = spill_.find(key); it != spill_.end()) count += it->second;
  }
  return count;
}

std::vector<CouleurOccurenceType> ColourCount::Table() const {
  std::vector<CouleurOccurenceType> table;
  table.reserve(order_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) table.push_back({order_[i], Count(i)});
  return table;
}

std::vector<CouleurOccurenceType> CountColours(const TBitmap& picture) { return ColourCount(picture).Table(); }

}  // namespace tarnwick
