/*
 * Checks the rounding and scaling that fit a picture into a 350 by 200 preview box, each test
 * walking a table of inputs and expected results.
 */
#include "app/image_resize.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(RoundHalfEven, TakesTheEvenNeighbourOfAnExactHalf) {
  struct Case {
    long double value;
    int expected;
  };
  const Case cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {3.5L, 4}, {12.5L, 12}, {37.5L, 38},
                        {0.49L, 0}, {0.51L, 1}, {199.43L, 199}, {200.43L, 200}, {0.0L, 0}, {7.0L, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(RoundHalfEven(c.value), c.expected);
  }
}

TEST(FitPicture, GivesEveryWorkedExampleOfTheFittingTable) {
  struct Case {
    int W, H;
    FittedSize expected;
  };
  // A picture inside the box keeps its size; otherwise one side is set to its limit. 351 x 201
  // gives 201 * 350 / 351 = 200.43, so height 200; 350 x 201 gives 350 * 200 / 201 = 348.26, so
  // width 348.
  const Case cases[] = {
      {100, 50, {100, 50}},   {350, 200, {350, 200}}, {0, 0, {0, 0}},         {1000, 200, {350, 70}},
      {700, 400, {350, 200}}, {1000, 300, {350, 105}}, {351, 200, {350, 199}}, {351, 201, {350, 200}},
      {1400, 10, {350, 2}},   {1400, 2, {350, 0}},     {350, 201, {348, 200}}, {300, 250, {240, 200}},
      {400, 400, {200, 200}}, {200, 400, {100, 200}},  {150, 300, {100, 200}}, {25, 400, {12, 200}},
      {75, 400, {38, 200}},   {1, 400, {1, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    EXPECT_EQ(FitPicture(c.W, c.H, 350, 200), c.expected);
  }
}

TEST(FitPicture, StaysInsideTheBoxForExtremeShapes) {
  struct Case {
    int W, H;
    FittedSize expected;
  };
  // The largest int as a side shows whether the scaling overflows. The short side may shrink to 0,
  // and a side of 0 stays 0.
  const Case cases[] = {
      {2147483647, 1, {350, 0}}, {1, 2147483647, {0, 200}}, {2147483647, 2147483647, {200, 200}},
      {351, 0, {350, 0}},        {0, 201, {0, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    EXPECT_EQ(FitPicture(c.W, c.H, 350, 200), c.expected);
  }
}

}  // namespace
}  // namespace tarnwick
