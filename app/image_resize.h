// Fitting a picture into a preview box: the arithmetic of ImageResize, free of any window.
#pragma once

namespace tarnwick {

// Round: to the nearest integer, an exact half to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
int RoundHalfEven(long double value);

struct FittedSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const FittedSize&, const FittedSize&) = default;
};

// The size a picture control takes for a picture of W x H in a box of boxW x boxH: the natural size
// when it fits, else scaled down with its proportions kept. The ratio is a double; the quotient and
// the product that get rounded are formed in long double (x87 extended on x86-64), which is what
// makes a 1 x 400 picture come out 1 x 200 rather than 0 x 200. W and H are >= 0.
FittedSize FitPicture(int W, int H, int boxW, int boxH);

}  // namespace tarnwick
