// Where one view's picture lies in another's window, at any depth: a pan
// moves it by the pixels dragged and a zoom keeps the point under the
// pointer, also where the centres differ only in their thousandth digit.
#include "deep/view_geometry.h"

#include <gtest/gtest.h>

namespace cardioid::deep {
namespace {

TEST(ViewGeometry, APictureLiesWhereThePanOrZoomPutsIt) {
  const std::string deep_centre = "-1.7400623825793399052235" + std::string(990, '1');
  const struct {
    const char* depth;
    ExactRegion region;
  } views[] = {
      {"the full view", ParseExactRegion("-0.5,0,2.5")},
      {"1e-1000", ParseExactRegion(deep_centre + ",0.0281" + std::string(996, '3') + ",1e-1000")},
  };
  for (const auto& [depth, region] : views) {
    const DeepView view{region, 640, 360, 1000};
    const auto moved = [&](const ExactRegion& to) {
      return PlacementOf(view, DeepView{to, view.width, view.height, view.iterations});
    };
    const Placement pan = moved(Panned(view, 10, -3));
    EXPECT_DOUBLE_EQ(pan.scale, 1) << depth;
    EXPECT_NEAR(pan.x, 10, 1e-3) << depth;
    EXPECT_NEAR(pan.y, -3, 1e-3) << depth;
    // In by 2 about (100, 50): that point stays, x + 100 * 2 = 100.
    const Placement in = moved(Zoomed(view, {100, 50}, 1));
    EXPECT_NEAR(in.scale, 2, 1e-12) << depth;
    EXPECT_NEAR(in.x, -100, 1e-3) << depth;
    EXPECT_NEAR(in.y, -50, 1e-3) << depth;
    const Placement out = moved(Zoomed(view, {600, 300}, -1));
    EXPECT_NEAR(out.scale, 0.5, 1e-12) << depth;
    EXPECT_NEAR(out.x + 600 * 0.5, 600, 1e-3) << depth;
    EXPECT_NEAR(out.y + 300 * 0.5, 300, 1e-3) << depth;
  }
}

}  // namespace
}  // namespace cardioid::deep
