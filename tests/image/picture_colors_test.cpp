// The smooth colours of counts: the continuous count kept to a small
// fraction at any count, so that the gradient does not turn to flat bands
// far above 2^24.
#include "image/picture_colors.h"

#include <gtest/gtest.h>

#include "deep/perturbation.h"
#include "rendering/command_line.h"

namespace cardioid {
namespace {

TEST(SmoothColors, FractionsOfACountAboveTwoToThe24ShowAsTheyDoAtSmallCounts) {
  Coloring coloring;
  coloring.smooth = true;
  coloring.map = *ParseMap("normal");
  coloring.density = 4;  // the gradient runs through its 16 slots every 4 counts
  const IterationColors colors(coloring, 1000000000);
  // 30000001 and 1001 are a whole number of runs apart.
  for (const double fraction : {-0.875, -0.625, -0.375, -0.125}) {
    const deep::PixelCount high{30000001, static_cast<float>(fraction)};
    const deep::PixelCount low{1001, static_cast<float>(fraction)};
    const Rgb a = colors.Smooth(high.count, high.Smooth());
    const Rgb b = colors.Smooth(low.count, low.Smooth());
    EXPECT_EQ(a.r, b.r) << fraction;
    EXPECT_EQ(a.g, b.g) << fraction;
    EXPECT_EQ(a.b, b.b) << fraction;
  }
}

}  // namespace
}  // namespace cardioid
