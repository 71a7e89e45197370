#include "fractal/escape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace cardioid {
namespace {

TEST(EscapeCount, KnownPoints) {
  struct Case {
    double x, y;
    int16_t count;
  };
  for (const Case& c : {
           Case{0, 0, 255}, Case{0, 1, 255},  // 0, i, -1 + i, -i, -1 + i, ...: never leaves
           Case{-1.5, 0, 255}, Case{-0.75, 0, 255},
           Case{2, 0, 2},                  // |z1|^2 is exactly 4: equality escapes
           Case{-2, 0, 2}, Case{1, 0, 3},  // |z2|^2 is exactly 4
           Case{0, 2, 2}, Case{1.5, 1.5, 2}, Case{0.5, 0, 6}, Case{0.3, 0, 13}, Case{0.26, 0, 31},
           Case{-0.75, 0.1, 34}, Case{0.4, 0.4, 10},
           Case{0.2501, 0, 255},  // leaves, but only after more than 253 steps
       }) {
    EXPECT_EQ(EscapeCount(c.x, c.y), c.count) << c.x << " + " << c.y << "i";
  }
}

TEST(EscapeLoop, StartValueAndBoundAreArguments) {
  EXPECT_EQ(EscapeLoop(3, 0, 0, 0, 4), 1);      // |z0|^2 = 9 already escaped
  EXPECT_EQ(EscapeLoop(0, 0, 0.5, 0, 100), 7);  // a wider bound takes longer
  EXPECT_EQ(EscapeLoop(0, 0, 0.5, 0, 4), EscapeCount(0.5, 0));
}

// Every double from the smallest subnormal to the largest, of both signs, in
// both parts, and the values an overflowed region edge can hand over.
TEST(EscapeCount, StaysWithinTwoTo255ForAnyMagnitude) {
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  for (int e = -1074; e <= 1023; e += 7) {
    values.push_back(std::ldexp(1.0, e));
    values.push_back(std::ldexp(1.7, e));
  }
  const std::size_t positives = values.size();
  for (std::size_t i = 0; i < positives; ++i) values.push_back(-values[i]);
  for (const double x : values) {
    for (const double y : values) {
      const int16_t count = EscapeCount(x, y);
      ASSERT_GE(count, 2) << x << " + " << y << "i";
      ASSERT_LE(count, 255) << x << " + " << y << "i";
      if (!std::isfinite(x) || !std::isfinite(y) || x * x + y * y >= 4) {
        ASSERT_EQ(count, 2) << x << " + " << y << "i";
      }
    }
  }
}

}  // namespace
}  // namespace cardioid
