// The sixteen-colour table's nearest entry, the search and the cache of its choices by cell that
// error diffusion asks, held against the rule worked out the plain way: the smallest squared
// distance, a later entry winning a tie. Random tables, some on coarse grids where ties abound,
// some with an entry twice.
#include "convert/nearest_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

struct Colour {
  int r, g, b;
};

// The entry by the rule; `distance` receives its squared distance and `tied` whether an earlier
// entry lies as near.
int PlainNearest(const TableChannels& table, int r, int g, int b, int* distance = nullptr, bool* tied = nullptr) {
  int best = -1;
  int bestDistance = 0;
  bool tie = false;
  for (std::size_t i = 0; i < kTableSize; ++i) {
    const int dr = r - table.red[i];
    const int dg = g - table.green[i];
    const int db = b - table.blue[i];
    const int d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < bestDistance) {
      tie = false;
    } else if (d == bestDistance) {
      tie = true;
    } else {
      continue;
    }
    best = static_cast<int>(i);
    bestDistance = d;
  }
  if (distance != nullptr) *distance = bestDistance;
  if (tied != nullptr) *tied = tie;
  return best;
}

// Levels 0, step, 2 step, ... up to `top`: a step of 1 gives any level, coarse steps put many
// colours half-way between entries.
TableChannels RandomTable(std::mt19937& random, int step, int top = 255) {
  std::uniform_int_distribution<int> level(0, top / step);
  TableChannels table{};
  for (std::size_t i = 0; i < kTableSize; ++i) {
    table.red[i] = step * level(random);
    table.green[i] = step * level(random);
    table.blue[i] = step * level(random);
  }
  return table;
}

// Every colour of `cells` random 4 x 4 x 4 cells, each cell's colours asked in a random order (the
// first one asked fills the cell), through a fresh cache; and the search on each. Counts the ties.
void ExpectCacheAndSearchFollowTheRule(const TableChannels& table, std::mt19937& random, int cells, int& ties) {
  const TableSearch search(table);
  CellCache cache(search);
  std::uniform_int_distribution<int> corner(0, 63);
  std::array<int, 64> order{};
  for (int k = 0; k < 64; ++k) order[static_cast<std::size_t>(k)] = k;
  int mismatches = 0;
  for (int c = 0; c < cells; ++c) {
    const Colour low{4 * corner(random), 4 * corner(random), 4 * corner(random)};
    std::shuffle(order.begin(), order.end(), random);
    for (const int k : order) {
      const Colour p{low.r + (k >> 4), low.g + (k >> 2 & 3), low.b + (k & 3)};
      bool tied = false;
      const int expected = PlainNearest(table, p.r, p.g, p.b, nullptr, &tied);
      ties += tied ? 1 : 0;
      const int cached = cache(p.r, p.g, p.b);
      const int searched = search(p.r, p.g, p.b);
      if ((cached != expected || searched != expected) && ++mismatches <= 5) {
        ADD_FAILURE() << "(" << p.r << ", " << p.g << ", " << p.b << "): cache " << cached << ", search " << searched
                      << ", rule " << expected;
      }
    }
  }
}

TEST(NearestEntry, CacheAndSearchFollowTheTieRuleOnRandomTables) {
  std::mt19937 random(2024);
  int ties = 0;
  for (const int step : {1, 2, 8, 32, 85}) {
    for (int t = 0; t < 12; ++t) {
      SCOPED_TRACE("levels a multiple of " + std::to_string(step) + ", table " + std::to_string(t));
      TableChannels table = RandomTable(random, step);
      if (t % 3 == 0) {
        // One colour twice: the later of the two is the nearest wherever they are.
        table.red[11] = table.red[3];
        table.green[11] = table.green[3];
        table.blue[11] = table.blue[3];
      }
      ExpectCacheAndSearchFollowTheRule(table, random, 300, ties);
    }
  }
  // The grids put thousands of the colours asked exactly between two entries.
  EXPECT_GT(ties, 5000);
}

// Two entries tied as the nearest at a colour, all others farther: the later one, whichever two
// they are and whichever colour of its cell is asked first. (107, 76, 164) with entries 10 and 15
// at squared distance 3749 is one such case.
TEST(NearestEntry, ATieOfTwoNearestEntriesGoesToTheLaterOne) {
  std::mt19937 random(7);
  const Colour p{107, 76, 164};
  std::vector<Colour> ring;  // every colour at 3749 from p
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      const int rest = 3749 - (r - p.r) * (r - p.r) - (g - p.g) * (g - p.g);
      int root = 0;
      while ((root + 1) * (root + 1) <= rest) ++root;
      if (rest < 0 || root * root != rest) continue;
      if (p.b - root >= 0) ring.push_back({r, g, p.b - root});
      if (root != 0 && p.b + root <= 255) ring.push_back({r, g, p.b + root});
    }
  }
  ASSERT_GT(ring.size(), 100u);
  std::uniform_int_distribution<int> level(0, 255);
  std::uniform_int_distribution<std::size_t> onRing(0, ring.size() - 1);
  std::uniform_int_distribution<int> entry(0, kTableSize - 1);
  int mismatches = 0;
  for (int t = 0; t < 400; ++t) {
    TableChannels table{};
    for (std::size_t i = 0; i < kTableSize; ++i) {
      do {
        table.red[i] = level(random);
        table.green[i] = level(random);
        table.blue[i] = level(random);
      } while ((table.red[i] - p.r) * (table.red[i] - p.r) + (table.green[i] - p.g) * (table.green[i] - p.g) +
                   (table.blue[i] - p.b) * (table.blue[i] - p.b) <=
               3749);
    }
    const std::size_t first = t == 0 ? 10 : static_cast<std::size_t>(entry(random));
    const std::size_t second = t == 0 ? 15 : static_cast<std::size_t>(entry(random));
    if (first == second) continue;
    for (const std::size_t i : {first, second}) {
      const Colour c = ring[onRing(random)];
      table.red[i] = c.r;
      table.green[i] = c.g;
      table.blue[i] = c.b;
    }
    int distance = 0;
    const int expected = PlainNearest(table, p.r, p.g, p.b, &distance);
    ASSERT_EQ(distance, 3749);
    ASSERT_EQ(expected, static_cast<int>(std::max(first, second)));
    const TableSearch search(table);
    CellCache cache(search);
    // The cell's first colour asked decides how it is filled: p itself, or a corner.
    const Colour opener = t % 2 == 0 ? p : Colour{p.r & ~3, p.g & ~3, p.b & ~3};
    cache(opener.r, opener.g, opener.b);
    const int cached = cache(p.r, p.g, p.b);
    if ((cached != expected || search(p.r, p.g, p.b) != expected) && ++mismatches <= 5) {
      ADD_FAILURE() << "entries " << first << " and " << second << ": cache " << cached << ", search "
                    << search(p.r, p.g, p.b) << ", rule " << expected;
    }
  }
}

// Ordered dithering searches a table in doubled levels for colours up to 510: the same rule.
TEST(NearestEntry, SearchOfADoubledTableFollowsTheRuleUpTo510) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> level(0, 510);
  int mismatches = 0;
  for (const int step : {2, 16, 170}) {
    for (int t = 0; t < 20; ++t) {
      const TableChannels table = RandomTable(random, step, 510);
      const TableSearch search(table);
      for (int k = 0; k < 4000; ++k) {
        const Colour p{level(random), level(random), level(random)};
        const int expected = PlainNearest(table, p.r, p.g, p.b);
        if (search(p.r, p.g, p.b) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "(" << p.r << ", " << p.g << ", " << p.b << "): search " << search(p.r, p.g, p.b)
                        << ", rule " << expected;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
