// The median-cut choice of a colour table. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/colour_count.h"

namespace tarnwick {

// The colour keys of a table of at most `size` entries for the counted colours. The colours start
// in one box; while there are fewer than `size` boxes, the box of the largest pixels x range (the
// range of its longest channel, red before green before blue on a tie; the earlier box on a tie)
// is cut in two at the median of its pixels along that channel: the colours up to the first level
// that half its pixels reach go to one box, the others to the other (below that level, when it is
// the box's last). A box of one colour is never cut, so a picture of at most `size` colours keeps
// every colour exactly. Each entry is the rounded mean of its box's colours weighted by their
// pixels; the entries go by pixels, most first, and among equal ones by their box's first colour
// met. Two boxes never share a level of the channel they were cut along, so no two entries are
// the same colour.
std::vector<std::uint32_t> MedianCutColours(const ColourCount& count, std::size_t size);

}  // namespace tarnwick
