/*
 * Reduces a set of counted colours to at most the requested number of table colours by median cut.
 * All colours sit in one vector and a box is a range of it, so a cut reorders only its own range
 * and the other boxes stay valid. Starting from one box over everything, the box with the highest
 * score is split until there are enough boxes or none can be split. The boxes are then ordered by
 * pixels and each gives its mean colour.
 */
#include "convert/median_cut.h"

#include <algorithm>
#include <array>

namespace tarnwick {

namespace {

struct Colour {
  std::array<std::uint8_t, 3> channel;  // red, green, blue
  std::uint32_t count;
  // Kept because partitioning does not preserve order within a box.
  std::uint32_t position;  // in the order the colours were met
};

struct Box {
  std::size_t begin, end;  // its colours
  std::uint64_t pixels = 0;
  std::uint32_t first = 0;  // the position of its first colour met
  int channel = 0;          // its longest
  int range = 0;            // along it

  // Weighs population against spread: 100 pixels over a range of 50 (5000) are cut before 1000
  // pixels over a range of 4 (4000).
  std::uint64_t Score() const { return pixels * static_cast<std::uint64_t>(range); }
};

// Needs a non-empty range, since it reads the first colour at once.
Box Measure(const std::vector<Colour>& colours, std::size_t begin, std::size_t end) {
  Box box{begin, end};
  std::array<int, 3> low{255, 255, 255};
  std::array<int, 3> high{0, 0, 0};
  box.first = colours[begin].position;
  for (std::size_t i = begin; i < end; ++i) {
    const Colour& c = colours[i];
    box.pixels += c.count;
    box.first = std::min(box.first, c.position);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min<int>(low[k], c.channel[k]);
      high[k] = std::max<int>(high[k], c.channel[k]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    // Strictly greater, so equal ranges go to red before green before blue.
    if (high[k] - low[k] > box.range) {
      box.range = high[k] - low[k];
      box.channel = k;
    }
  }
  return box;
}

// Cuts a box of at least two levels along its channel; both halves hold colours.
std::array<Box, 2> Cut(std::vector<Colour>& colours, const Box& box) {
  const int k = box.channel;
  std::array<std::uint64_t, 256> pixels{};
  int top = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    pixels[colours[i].channel[k]] += colours[i].count;
    top = std::max<int>(top, colours[i].channel[k]);
  }
  // Finds the lowest level that at least half the pixels reach: with 3 pixels at 10, 1 at 20 and 4
  // at 200, it stops at 20.
  int level = 0;
  for (std::uint64_t reached = 0;; ++level) {
    reached += pixels[static_cast<std::size_t>(level)];
    if (2 * reached >= box.pixels) break;
  }
  if (level == top) --level;  // the box has a lower level: the top one goes alone
  const auto middle = std::partition(colours.begin() + static_cast<std::ptrdiff_t>(box.begin),
                                     colours.begin() + static_cast<std::ptrdiff_t>(box.end),
                                     [k, level](const Colour& c) { return c.channel[k] <= level; });
  const auto cut = static_cast<std::size_t>(middle - colours.begin());
  return {Measure(colours, box.begin, cut), Measure(colours, cut, box.end)};
}

}  // namespace

std::vector<std::uint32_t> MedianCutColours(const ColourCount& count, std::size_t size) {
  std::vector<std::uint32_t> keys;
  if (count.size() == 0 || size == 0) return keys;
  std::vector<Colour> colours(count.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint32_t key = count.Key(i);
    colours[i] = {{KeyRed(key), KeyGreen(key), KeyBlue(key)}, count.Count(i), static_cast<std::uint32_t>(i)};
  }

  std::vector<Box> boxes = {Measure(colours, 0, colours.size())};
  while (boxes.size() < size) {
    const auto widest =
        std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.Score() < b.Score(); });
    if (widest->Score() == 0) break;  // every box one colour
    const std::array<Box, 2> halves = Cut(colours, *widest);
    *widest = halves[0];
    // May reallocate the vector, so the first half is stored through the iterator beforehand.
    boxes.push_back(halves[1]);
  }

  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
    return a.pixels != b.pixels ? a.pixels > b.pixels : a.first < b.first;
  });
  for (const Box& box : boxes) {
    std::array<std::uint64_t, 3> sum{};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += std::uint64_t{colours[i].channel[k]} * colours[i].count;
    }
    std::array<std::uint8_t, 3> mean{};
    // The mean weighted by pixels, halves rounded up: one pixel at 10 and one at 13 give (46 + 2)
    // / 4 = 12.
    for (std::size_t k = 0; k < 3; ++k) mean[k] = static_cast<std::uint8_t>((2 * sum[k] + box.pixels) / (2 * box.pixels));
    keys.push_back(ColourKey(mean[0], mean[1], mean[2]));
  }
  return keys;
}

}  // namespace tarnwick
