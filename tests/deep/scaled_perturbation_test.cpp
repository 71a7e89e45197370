// Scaled doubles against FloatExp, the type with an exponent of its own,
// about the same orbit, pixel by pixel: where both are sure of a pixel its
// count is the exact one, so the two agree; and scaled doubles are sure of
// nearly every pixel on their own, before any fallback.
#include "deep/scaled_perturbation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/mp_real.h"
#include "deep/view_geometry.h"
#include "deep_locations.h"

namespace cardioid::deep {
namespace {

std::string E1000Centre() {
  const std::string region = LocationRegion("e1000");
  return region.substr(0, region.rfind(','));
}

TEST(ScaledPerturbation, CountsAsFloatExpDoesFromTheShallowToBelowTheDoubles) {
  // e1000's orbit passes within 1e-483 of 0, which doubles do not hold; at
  // 1e-310 and 1e-330 a pixel's differences start about the doubles' lowest
  // exponents and its scale crosses them as z grows.
  const struct {
    const char* centre;
    const char* height;
    uint32_t iterations;
  } cases[] = {{"-0.743643887037151,0.131825904205330", "1e-10", 3000},
               {"-1.7548776662466927,0", "1e-12", 5000},
               {"e1000", "4e-1000", 32000},
               {"e1000", "1e-310", 32000},
               {"e1000", "1e-330", 32000},
               {"e1000", "1e-4000", 32000}};
  for (const auto& c : cases) {
    const std::string centre = std::string(c.centre) == "e1000" ? E1000Centre() : c.centre;
    const DeepView view{ParseExactRegion(centre + "," + c.height), 24, 14, c.iterations};
    const mpfr_prec_t bits = StartingBits(view);
    std::vector<Complex<FloatExp>> orbit = CentreOrbit<FloatExp>(view, bits);
    const FloatExp step = Delta<FloatExp>::FromMpfr(PixelSpacing(view, bits).get());
    const FloatExp max_dc = step * FloatExp(std::hypot(12.0, 7.0));
    const Perturbation<FloatExp> wide(orbit, max_dc, nullptr);
    const ScaledPerturbation scaled(std::move(orbit), max_dc, nullptr);
    int unsure = 0;
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        const Complex<FloatExp> dc{FloatExp(i - 12.0) * step, FloatExp(7.0 - j) * step};
        const uint32_t count = scaled.Count(dc, view.iterations, 0, 0).count;
        const uint32_t expected = wide.Count(dc, view.iterations, 0, 0).count;
        unsure += count == 0;
        if (count != 0 && expected != 0) {
          ASSERT_EQ(count, expected)
              << c.centre << " at " << c.height << ", pixel " << i << ", " << j;
        }
      }
    }
    EXPECT_LE(unsure, view.width * view.height / 50) << c.centre << " at " << c.height;
  }
}

}  // namespace
}  // namespace cardioid::deep
