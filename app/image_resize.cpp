#include "app/image_resize.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

int RoundHalfEven(long double value) {
  long double whole = std::floor(value);
  const long double fraction = value - whole;  // exact: both share the binade of value
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0.0L)) whole += 1.0L;
  return static_cast<int>(whole);
}

FittedSize FitPicture(int W, int H, int boxW, int boxH) {
  if (W <= boxW && H <= boxH) return {W, H};
  const double ratio = static_cast<double>(W) / static_cast<double>(H);
  const int Wmin = std::min(boxW, W);
  const int Hmin = std::min(boxH, H);
  if (Wmin >= Hmin) {
    // A picture 0 pixels high has an infinite ratio here; its height rounds to 0.
    const int Hresize = RoundHalfEven(static_cast<long double>(Wmin) / static_cast<long double>(ratio));
    if (Hresize <= boxH) return {Wmin, Hresize};
  }
  return {RoundHalfEven(static_cast<long double>(Hmin) * static_cast<long double>(ratio)), Hmin};
}

}  // namespace tarnwick
