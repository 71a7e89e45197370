// The lane kernel at every width the processor has against the scalar
// perturbation loop, pixel by pixel, counts and smooth counts alike, and the
// distance estimates and directions where the lanes carry the derivative.
#include "deep/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/mp_real.h"
#include "deep/scaled_perturbation.h"
#include "deep/view_geometry.h"
#include "deep_locations.h"

namespace cardioid::deep {
namespace {

// The view's perturbation in double, as a picture makes it.
Perturbation<double> PerturbationOf(const DeepView& view, mpfr_prec_t bits) {
  std::vector<Complex<double>> orbit = CentreOrbit<double>(view, bits);
  const double step = mpfr_get_d(PixelSpacing(view, bits).get(), MPFR_RNDN);
  const double half_w = view.width / 2.0;
  const double half_h = view.height / 2.0;
  return Perturbation<double>(std::move(orbit), step * std::sqrt(half_w * half_w + half_h * half_h),
                              nullptr);
}

bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct View {
  const char* name;
  const char* region;
  int width;
  int height;
  uint32_t iterations;
};

// Views where pixels escape early and late, are rebased, reach the limit,
// end unsure and take skips of every length.
const View kViews[] = {
    {"whole set", "-0.75,0,2.5", 64, 48, 500},
    {"seahorse valley", "-0.743643887037151,0.131825904205330,1e-10", 64, 48, 3000},
    {"outside the cusp", "0.26,0,0.05", 40, 30, 1000},
    {"period 3 minibrot", "-1.7548776662466927,0,1e-12", 40, 30, 5000},
    {"near the limit", "-0.1,0.651,1e-3", 33, 17, 40},
    {"e113", "e113", 48, 27, 35494},
};

TEST(Lanes, EveryWidthGivesTheScalarLoopsCounts) {
  for (const View& v : kViews) {
    const std::string text = v.region[0] == 'e' ? LocationRegion(v.region) : v.region;
    const DeepView view{ParseExactRegion(text), v.width, v.height, v.iterations};
    const mpfr_prec_t bits = StartingBits(view);
    const Perturbation<double> perturbation = PerturbationOf(view, bits);
    const double step = mpfr_get_d(PixelSpacing(view, bits).get(), MPFR_RNDN);
    std::vector<Complex<double>> dc;
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        dc.push_back({(i - view.width / 2.0) * step, (view.height / 2.0 - j) * step});
      }
    }
    const LaneCounter lanes(perturbation);
    int unsure = 0;
    for (const int width : LaneWidths()) {
      std::vector<PixelCount> counts(dc.size());
      lanes.Count(perturbation, dc, view.iterations, 0.5, -0.25, width, counts);
      for (std::size_t k = 0; k < dc.size(); ++k) {
        const PixelCount scalar =
            perturbation.Count(dc[k], view.iterations, 0.5 + dc[k].re, -0.25 + dc[k].im);
        ASSERT_EQ(counts[k].count, scalar.count) << v.name << " in " << width << " lanes, " << k;
        ASSERT_TRUE(SameBits(counts[k].fraction, scalar.fraction))
            << v.name << " in " << width << " lanes, pixel " << k;
        unsure += scalar.count == 0;
      }
    }
    if (std::string(v.name) == "e113") {
      EXPECT_GT(unsure, 0) << "no pixel ended unsure";
    }
  }
}

// Whether the lanes' shaped counts of `dc` are the scalar loop's, bit for bit.
void ExpectShapedAsScalar(const Perturbation<double>& perturbation,
                          const std::vector<Complex<double>>& dc, uint32_t limit, double cx,
                          double cy, double step, const std::string& name) {
  const LaneCounter lanes(perturbation);
  for (const int width : LaneWidths()) {
    std::vector<ShapedCount> counts(dc.size());
    lanes.CountShaped(perturbation, dc, limit, cx, cy, step, width, counts);
    for (std::size_t k = 0; k < dc.size(); ++k) {
      const ShapedCount scalar =
          perturbation.CountWithDistance(dc[k], limit, cx + dc[k].re, cy + dc[k].im, step);
      const std::string where =
          name + " in " + std::to_string(width) + " lanes, pixel " + std::to_string(k);
      ASSERT_EQ(counts[k].count, scalar.count) << where;
      ASSERT_TRUE(SameBits(counts[k].fraction, scalar.fraction)) << where;
      ASSERT_TRUE(SameBits(counts[k].distance, scalar.distance)) << where;
      ASSERT_TRUE(SameBits(counts[k].direction, scalar.direction)) << where;
    }
  }
}

TEST(Lanes, EveryWidthCarriesTheScalarLoopsDerivative) {
  for (const View& v : kViews) {
    const std::string text = v.region[0] == 'e' ? LocationRegion(v.region) : v.region;
    const DeepView view{ParseExactRegion(text), v.width, v.height, v.iterations};
    const mpfr_prec_t bits = StartingBits(view);
    const double step = mpfr_get_d(PixelSpacing(view, bits).get(), MPFR_RNDN);
    std::vector<Complex<double>> dc;
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        dc.push_back({(i - view.width / 2.0) * step, (view.height / 2.0 - j) * step});
      }
    }
    ExpectShapedAsScalar(PerturbationOf(view, bits), dc, view.iterations, 0.5, -0.25, step, v.name);
  }
  // About the tip's exact orbit, where escape tests are made relative to it
  // and skips pass over none.
  std::vector<Complex<double>> orbit(3000, {2, 0});
  orbit[0] = {0, 0};
  orbit[1] = {-2, 0};
  std::vector<Complex<double>> dc;
  for (int j = -6; j < 6; ++j) {
    for (int i = -18; i < 19; ++i) dc.push_back({2e-31 * i, 2e-31 * j + 1e-32});
  }
  ExpectShapedAsScalar(Perturbation<double>(orbit, 1e-29, nullptr, true), dc, 3000, -2, 0, 2e-31,
                       "the tip");
}

TEST(Lanes, AboutTheTipsExactOrbitEveryWidthGivesTheScalarLoopsCounts) {
  // c = -2's orbit, 0, -2, 2, 2, ..., and pixels 1e-30 beside it: their
  // orbits linger by 2, where the bound leaves every escape test to the
  // test relative to the orbit.
  std::vector<Complex<double>> orbit(3000, {2, 0});
  orbit[0] = {0, 0};
  orbit[1] = {-2, 0};
  const Perturbation<double> perturbation(orbit, 1e-29, nullptr, true);
  std::vector<Complex<double>> dc;
  for (int j = -6; j < 6; ++j) {
    for (int i = -18; i < 19; ++i) dc.push_back({2e-31 * i, 2e-31 * j + 1e-32});
  }
  const LaneCounter lanes(perturbation);
  for (const int width : LaneWidths()) {
    std::vector<PixelCount> counts(dc.size());
    lanes.Count(perturbation, dc, 3000, -2, 0, width, counts);
    for (std::size_t k = 0; k < dc.size(); ++k) {
      const PixelCount scalar = perturbation.Count(dc[k], 3000, -2 + dc[k].re, dc[k].im);
      ASSERT_NE(scalar.count, 0U) << "pixel " << k << " ended unsure";
      ASSERT_EQ(counts[k].count, scalar.count) << width << " lanes, pixel " << k;
      ASSERT_TRUE(SameBits(counts[k].fraction, scalar.fraction)) << width << " lanes, pixel " << k;
    }
  }
}

TEST(Lanes, APicturesRowsAreItsPixelsCounts) {
  // Beside the tip at -2 the reference is the tip's exact orbit, and the
  // escape tests its bound leaves open are made relative to it, lane by lane.
  for (const char* region : {"-0.743643887037151,0.131825904205330,1e-10",
                             "-1.99999999999999999999999999999,1e-31,4e-30"}) {
    const DeepView view{ParseExactRegion(region), 37, 12, 3000};
    const DeepPicture picture(view, StartingBits(view), DeltaKind::Double, [](uint64_t) {});
    std::vector<PixelCount> row(view.width);
    std::vector<ShapedCount> shaped(view.width);
    for (int j = 0; j < view.height; ++j) {
      picture.Row(j, row.data());
      picture.ShapedRow(j, shaped.data());
      for (int i = 0; i < view.width; ++i) {
        const PixelCount pixel = picture.Count(i, j);
        const ShapedCount shape = picture.Shaped(i, j);
        const std::string where =
            std::string(region) + " at " + std::to_string(i) + ", " + std::to_string(j);
        ASSERT_EQ(row[i].count, pixel.count) << where;
        ASSERT_TRUE(SameBits(row[i].fraction, pixel.fraction)) << where;
        ASSERT_EQ(shaped[i].count, shape.count) << where;
        ASSERT_TRUE(SameBits(shaped[i].fraction, shape.fraction)) << where;
        ASSERT_TRUE(SameBits(shaped[i].distance, shape.distance)) << where;
        ASSERT_TRUE(SameBits(shaped[i].direction, shape.direction)) << where;
      }
    }
  }
}

TEST(Lanes, AnEscapeTheRoundingOfWMayDecideGoesUnsure) {
  // The orbit 0, C with |C| far below 1, as at a nucleus's last entry, and
  // pixels whose c = C + dc lies just outside |c| = 2, so that each escapes
  // after one pass, made exactly (z = dc): w = C + dc rounds to a point
  // inside, whose |w| comes out 2 eps below 2. Only a bound that holds the
  // rounding of w and of |w|, not Z's alone, hands these pixels back to be
  // counted in more precision; every engine must, none may call them inside.
  struct Case {
    double c;
    double dcr;
    double dci;
  };
  for (const Case& k : {Case{0x1.de26c44adfc14p-54, 0x1.ad95e4fd6cbc7p+0, 0x1.169179988aabap+0},
                        Case{0x1.1ad8df98b676cp-50, 0x1.d2cf8b47bcaccp+0, 0x1.a4a07e31bc000p-1}}) {
    MpReal re(256), im(256);
    mpfr_set_d(re.get(), k.c, MPFR_RNDN);
    mpfr_add_d(re.get(), re.get(), k.dcr, MPFR_RNDN);
    mpfr_sqr(re.get(), re.get(), MPFR_RNDN);
    mpfr_set_d(im.get(), k.dci, MPFR_RNDN);
    mpfr_sqr(im.get(), im.get(), MPFR_RNDN);
    mpfr_add(re.get(), re.get(), im.get(), MPFR_RNDN);
    ASSERT_GT(mpfr_cmp_ui(re.get(), 4), 0) << "c is outside";
    const double wr = k.c + k.dcr;
    ASSERT_LT(wr * wr + k.dci * k.dci, 4.0) << "w is inside";

    const Perturbation<double> perturbation({{0, 0}, {k.c, 0}}, 2, nullptr);
    EXPECT_EQ(perturbation.Count({k.dcr, k.dci}, 100, wr, k.dci).count, 0U);
    // Enough pixels to fill every lane of the vectors.
    const std::vector<Complex<double>> dc(64, {k.dcr, k.dci});
    const LaneCounter lanes(perturbation);
    for (const int width : LaneWidths()) {
      std::vector<PixelCount> counts(dc.size());
      lanes.Count(perturbation, dc, 100, k.c, 0, width, counts);
      for (const PixelCount& count : counts) ASSERT_EQ(count.count, 0U) << width << " lanes";
    }
    const ScaledPerturbation scaled({{}, {FloatExp(k.c), FloatExp()}}, FloatExp(2), nullptr);
    EXPECT_EQ(scaled.Count({FloatExp(k.dcr), FloatExp(k.dci)}, 100, wr, k.dci).count, 0U);
  }
}

TEST(Lanes, TheStopIsHeard) {
  const DeepView view{ParseExactRegion("-1,0,1e-5"), 8, 8, 1000000};
  const Perturbation<double> perturbation = PerturbationOf(view, StartingBits(view));
  const LaneCounter lanes(perturbation);
  const std::vector<Complex<double>> dc(64);
  std::vector<PixelCount> counts(dc.size());
  const StopFlag stop{true};
  std::vector<ShapedCount> shaped(dc.size());
  for (const int width : LaneWidths()) {
    EXPECT_THROW(lanes.Count(perturbation, dc, view.iterations, -1, 0, width, counts, &stop),
                 Stopped);
    EXPECT_THROW(
        lanes.CountShaped(perturbation, dc, view.iterations, -1, 0, 1e-7, width, shaped, &stop),
        Stopped);
  }
}

}  // namespace
}  // namespace cardioid::deep
