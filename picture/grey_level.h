// The grey level of a colour: the one rule behind monochrome's threshold (--grey) and the grey
// display layouts. Qt-free.
#pragma once

namespace tarnwick {

// (R + G + B) div 3, or the luma (299 R + 587 G + 114 B + 500) div 1000; both 0 to 255.
enum class GreyRule { Average, Luma };

template <GreyRule kRule>
constexpr int GreyOf(int red, int green, int blue) {
  if constexpr (kRule == GreyRule::Average) {
    return (red + green + blue) / 3;
  } else {
    return (299 * red + 587 * green + 114 * blue + 500) / 1000;
  }
}

constexpr int GreyOf(GreyRule rule, int red, int green, int blue) {
  return rule == GreyRule::Average ? GreyOf<GreyRule::Average>(red, green, blue)
                                   : GreyOf<GreyRule::Luma>(red, green, blue);
}

}  // namespace tarnwick
