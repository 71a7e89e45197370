// The deep engine's distance estimates against the tests' own plain MPFR
// loop with its derivative, pixel by pixel, shallow and deep, in every
// number type, and through the engine's own plain loop where rounding
// leaves perturbation unsure.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <vector>

#include "deep/deep_render.h"
#include "deep_locations.h"
#include "reference/plain_mpfr_escape.h"

namespace cardioid::deep {
namespace {

struct Case {
  const char* name;
  std::string region;
  const char* depth;  // a Height in place of the region's, or none
  int width;
  int height;
  uint32_t iterations;
  std::vector<DeltaKind> kinds;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class Distance : public ::testing::TestWithParam<Case> {};

TEST_P(Distance, EscapedPixelsHaveThePlainLoopsEstimate) {
  const Case& c = GetParam();
  DeepView view{ParseExactRegion(c.region), c.width, c.height, c.iterations};
  if (c.depth != nullptr) view.region.height = c.depth;
  const long bits =
      std::max<long>(4 * static_cast<long>(view.region.cx.size()), StartingBits(view)) + 128;
  std::vector<std::pair<int, int>> pixels;
  for (int j = 0; j < c.height; ++j) {
    for (int i = 0; i < c.width; ++i) pixels.emplace_back(i, j);
  }
  std::vector<std::future<reference::PlainMpfrEnd>> plain;
  for (const auto& [i, j] : pixels) {
    plain.push_back(std::async(std::launch::async, [&view, i = i, j = j, bits] {
      return reference::PlainMpfrEscape(view.region.cx, view.region.cy, view.region.height,
                                        view.width, view.height, i, j, bits, view.iterations, true);
    }));
  }
  std::vector<reference::PlainMpfrEnd> expected;
  for (auto& d : plain) expected.push_back(d.get());
  for (const DeltaKind kind : c.kinds) {
    const DeepPicture picture(view, StartingBits(view), kind, [](uint64_t) {});
    int escaped = 0;
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      const auto [i, j] = pixels[k];
      const ShapedCount count = picture.Shaped(i, j);
      if (count.count < view.iterations) ++escaped;
      EXPECT_NEAR(count.distance, expected[k].distance, 1e-4 * expected[k].distance)
          << c.name << " in " << KindName(kind) << " at pixel " << i << ", " << j;
      // The same angle, whichever turn each takes it in.
      const double turn = std::remainder(count.direction - expected[k].direction, 2 * M_PI);
      EXPECT_NEAR(turn, 0, 1e-4) << c.name << " in " << KindName(kind) << " at pixel " << i << ", "
                                 << j;
    }
    EXPECT_GT(escaped, 0) << c.name;
  }
}

const std::vector<DeltaKind> kAllKinds = {DeltaKind::Double, DeltaKind::Extended, DeltaKind::Wide};

INSTANTIATE_TEST_SUITE_P(
    Views, Distance,
    ::testing::Values(
        Case{"seahorse valley", "-0.743643887037151,0.131825904205330,1e-10", nullptr, 6, 5, 3000,
             kAllKinds},
        // Inside pixels outlive the reference and are rebased.
        Case{"outside the cusp", "0.26,0,0.05", nullptr, 6, 5, 1000, kAllKinds},
        // Long skips beside a minibrot.
        Case{"period 3 minibrot", "-1.7548776662466927,0,0.03", nullptr, 6, 5, 5000, kAllKinds},
        // At c = -2 rounding leaves perturbation unsure, and beside it the passes
        // after the escape linger near |z| = 2: both are the engine's own plain loop's.
        Case{"the tip at -2", "-2,0,1e-20", nullptr, 6, 5, 1000, {DeltaKind::Double}},
        Case{"beside the tip", "-1.99999,0,1e-4", nullptr, 6, 5, 1000, {DeltaKind::Double}},
        Case{"e1000 at 1e-30",
             LocationRegion("e1000"),
             "1e-30",
             4,
             3,
             32000,
             {DeltaKind::Double, DeltaKind::Wide}},
        // Scaled doubles carry the derivative with a scale of its own: just
        // below the doubles, and at the location's depth, where the skips'
        // coefficients reach far beyond them. (Deeper than the location,
        // every pixel is some 1e1000 pixels from the set, beyond a float.)
        Case{
            "e1000 at 1e-310", LocationRegion("e1000"), "1e-310", 3, 2, 32000, {DeltaKind::Scaled}},
        Case{"e1000 at 1e-400",
             LocationRegion("e1000"),
             "1e-400",
             3,
             2,
             32000,
             {DeltaKind::Scaled, DeltaKind::Extended, DeltaKind::Wide}},
        Case{"e1000 at its own depth",
             LocationRegion("e1000"),
             nullptr,
             3,
             2,
             32000,
             {DeltaKind::Scaled}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// Distances are made beside the counts, which stay those of the lanes and
// of the scaled doubles' counts alone. (The pixel at e1000's centre is some
// 1e-600 pixels from the set, a distance of 0 as a float: the odd width
// leaves it out.)
TEST(Distance, LeavesEveryCountAndSmoothCountAsTheyAre) {
  struct Picture {
    std::string region;
    const char* depth;
    int width;
    uint32_t iterations;
    DeltaKind kind;
  };
  for (const Picture& p :
       {Picture{"-0.743643887037151,0.131825904205330,1e-10", nullptr, 40, 3000, DeltaKind::Double},
        Picture{LocationRegion("e1000"), "1e-400", 41, 32000, DeltaKind::Scaled}}) {
    DeepView view{ParseExactRegion(p.region), p.width, 6, p.iterations};
    if (p.depth != nullptr) view.region.height = p.depth;
    const DeepPicture picture(view, StartingBits(view), p.kind, [](uint64_t) {});
    std::vector<PixelCount> counts(view.width);
    std::vector<ShapedCount> shaped(view.width);
    for (int j = 0; j < view.height; ++j) {
      picture.Row(j, counts.data());
      picture.ShapedRow(j, shaped.data());
      for (int i = 0; i < view.width; ++i) {
        ASSERT_EQ(counts[i].count, shaped[i].count) << KindName(p.kind) << " " << i << ", " << j;
        ASSERT_EQ(counts[i].fraction, shaped[i].fraction)
            << KindName(p.kind) << " " << i << ", " << j;
        EXPECT_EQ(shaped[i].distance > 0, shaped[i].count < view.iterations)
            << KindName(p.kind) << " " << i << ", " << j;
      }
    }
  }
}

}  // namespace
}  // namespace cardioid::deep
