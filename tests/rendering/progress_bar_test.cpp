// The progress bar's rate, from which it tells the time left.
#include "rendering/progress_bar.h"

#include <gtest/gtest.h>

namespace cardioid {
namespace {

// Rows that turn ten times slower halfway, as rows reaching into the set do:
// the rate follows them within its window, where a rate since the start
// would still promise the fast rows' pace (and a time left that stands
// still while the rows crawl).
TEST(RecentRate, FollowsRowsThatGrowSlower) {
  RecentRate rate;
  EXPECT_EQ(rate.PixelsPerSecond(), 0);
  long long pixels = 0;
  double seconds = 0;
  for (; seconds < 20; seconds += 0.01) {
    rate.Add(seconds, pixels);
    pixels += 10000;  // a million pixels a second
  }
  EXPECT_NEAR(rate.PixelsPerSecond(), 1e6, 1e4);
  for (const double end = seconds + 2 * RecentRate::kWindow; seconds < end; seconds += 0.01) {
    rate.Add(seconds, pixels);
    pixels += 1000;
  }
  EXPECT_NEAR(rate.PixelsPerSecond(), 1e5, 1e3);
}

// Rows that report seldom, seconds apart: the rate is that of the last two.
TEST(RecentRate, RowsSecondsApart) {
  RecentRate rate;
  rate.Add(0, 100);
  EXPECT_EQ(rate.PixelsPerSecond(), 0);
  rate.Add(10, 1100);
  rate.Add(30, 1300);
  EXPECT_DOUBLE_EQ(rate.PixelsPerSecond(), 10);
}

}  // namespace
}  // namespace cardioid
