#include "deep/minibrot.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <string>
#include <utility>

#include "deep/mp_real.h"

namespace cardioid::deep {
namespace {

constexpr mpfr_prec_t kCheckBits = 1024;

// z_n(c) and dz_n/dc at kCheckBits, the test's own loop.
struct Iterate {
  MpReal zx{kCheckBits}, zy{kCheckBits}, dx{kCheckBits}, dy{kCheckBits};

  Iterate(mpfr_srcptr cx, mpfr_srcptr cy, uint64_t n) : cx_(cx), cy_(cy) {
    for (MpReal* v : {&zx, &zy, &dx, &dy}) mpfr_set_zero(v->get(), 1);
    for (uint64_t k = 0; k < n; ++k) Step();
  }

  void Step() {
    MpReal a(kCheckBits), b(kCheckBits);
    {
      // dz <- 2 z dz + 1
      mpfr_mul(a.get(), zx.get(), dx.get(), MPFR_RNDN);
      mpfr_mul(b.get(), zy.get(), dy.get(), MPFR_RNDN);
      mpfr_sub(a.get(), a.get(), b.get(), MPFR_RNDN);
      mpfr_mul(b.get(), zx.get(), dy.get(), MPFR_RNDN);
      mpfr_mul(dy.get(), zy.get(), dx.get(), MPFR_RNDN);
      mpfr_add(dy.get(), dy.get(), b.get(), MPFR_RNDN);
      mpfr_mul_2ui(dy.get(), dy.get(), 1, MPFR_RNDN);
      mpfr_mul_2ui(dx.get(), a.get(), 1, MPFR_RNDN);
      mpfr_add_ui(dx.get(), dx.get(), 1, MPFR_RNDN);
      // z <- z^2 + c
      mpfr_mul(b.get(), zx.get(), zy.get(), MPFR_RNDN);
      mpfr_sqr(a.get(), zx.get(), MPFR_RNDN);
      mpfr_sqr(zx.get(), zy.get(), MPFR_RNDN);
      mpfr_sub(zx.get(), a.get(), zx.get(), MPFR_RNDN);
      mpfr_add(zx.get(), zx.get(), cx_, MPFR_RNDN);
      mpfr_mul_2ui(zy.get(), b.get(), 1, MPFR_RNDN);
      mpfr_add(zy.get(), zy.get(), cy_, MPFR_RNDN);
    }
  }

 private:
  mpfr_srcptr cx_;
  mpfr_srcptr cy_;
};

double Abs(mpfr_srcptr x, mpfr_srcptr y) {
  MpReal t(kCheckBits);
  mpfr_hypot(t.get(), x, y, MPFR_RNDN);
  return mpfr_get_d(t.get(), MPFR_RNDN);
}

// The distance from the found nucleus to the test's own Newton's, which
// starts at it and runs at kCheckBits.
double NewtonDistance(const Minibrot& m) {
  MpReal cx(kCheckBits), cy(kCheckBits), ex(kCheckBits), ey(kCheckBits);
  SetDecimal(cx.get(), m.cx);
  SetDecimal(cy.get(), m.cy);
  mpfr_set(ex.get(), cx.get(), MPFR_RNDN);
  mpfr_set(ey.get(), cy.get(), MPFR_RNDN);
  MpReal n(kCheckBits), sx(kCheckBits), sy(kCheckBits), t(kCheckBits);
  for (int i = 0; i < 20; ++i) {
    const Iterate it(ex.get(), ey.get(), m.period);
    // step = z / dz
    mpfr_sqr(n.get(), it.dx.get(), MPFR_RNDN);
    mpfr_sqr(t.get(), it.dy.get(), MPFR_RNDN);
    mpfr_add(n.get(), n.get(), t.get(), MPFR_RNDN);
    mpfr_mul(sx.get(), it.zx.get(), it.dx.get(), MPFR_RNDN);
    mpfr_mul(t.get(), it.zy.get(), it.dy.get(), MPFR_RNDN);
    mpfr_add(sx.get(), sx.get(), t.get(), MPFR_RNDN);
    mpfr_mul(sy.get(), it.zy.get(), it.dx.get(), MPFR_RNDN);
    mpfr_mul(t.get(), it.zx.get(), it.dy.get(), MPFR_RNDN);
    mpfr_sub(sy.get(), sy.get(), t.get(), MPFR_RNDN);
    mpfr_div(sx.get(), sx.get(), n.get(), MPFR_RNDN);
    mpfr_div(sy.get(), sy.get(), n.get(), MPFR_RNDN);
    mpfr_sub(ex.get(), ex.get(), sx.get(), MPFR_RNDN);
    mpfr_sub(ey.get(), ey.get(), sy.get(), MPFR_RNDN);
  }
  mpfr_sub(ex.get(), ex.get(), cx.get(), MPFR_RNDN);
  mpfr_sub(ey.get(), ey.get(), cy.get(), MPFR_RNDN);
  return Abs(ex.get(), ey.get());
}

double Value(const std::string& text) {
  MpReal x(kCheckBits);
  SetDecimal(x.get(), text);
  return mpfr_get_d(x.get(), MPFR_RNDN);
}

// The nucleus is one: its orbit comes back to 0 at its period, to far below
// its size, and not nearly so before; it is where Newton's method at 1024
// bits puts it, to every digit given: 16 past the size's first;
// and the region frames it.
void ExpectMinibrot(const Minibrot& m) {
  SCOPED_TRACE(m.region.Text());
  const double size = Value(m.size);
  MpReal cx(kCheckBits), cy(kCheckBits);
  SetDecimal(cx.get(), m.cx);
  SetDecimal(cy.get(), m.cy);
  Iterate back(cx.get(), cy.get(), 0);
  for (uint64_t k = 1; k < m.period; ++k) {
    back.Step();
    EXPECT_GT(Abs(back.zx.get(), back.zy.get()), 1e-6 * size * Abs(back.dx.get(), back.dy.get()))
        << "z_" << k;
  }
  back.Step();
  EXPECT_LT(Abs(back.zx.get(), back.zy.get()), 1e-9 * size * Abs(back.dx.get(), back.dy.get()));
  EXPECT_LT(NewtonDistance(m), 1e-15 * size);
  EXPECT_EQ(m.region.cx, m.cx);
  EXPECT_EQ(m.region.cy, m.cy);
  EXPECT_NEAR(Value(m.region.height), kFrameSizes * size, 1e-2 * size);
}

struct Known {
  ExactRegion near;
  uint64_t period;
  double nucleus_x;
  double nucleus_y;
};

TEST(Minibrot, FindsKnownMinibrotsNearAPoint) {
  const Known known[] = {
      {{"-1.76", "0", "0.1"}, 3, -1.7548776662466927, 0},
      {{"-1.94", "0", "0.1"}, 4, -1.9407998065294848, 0},
      {{"-0.05", "0.01", "1"}, 1, 0, 0},
      {{"-0.75", "0.1", "0.05"}, 0, 0, 0},
      // Deep enough that the nucleus needs more bits than the disk.
      {{"-0.743643887037158704752191506114774", "0.131825904205311970493132056385139", "1e-25"},
       0,
       0,
       0},
  };
  for (const Known& k : known) {
    const MinibrotFound found = FindMinibrot(SearchOf(k.near, 100000));
    ASSERT_TRUE(found.minibrot) << k.near.Text() << ": " << found.why_not;
    const Minibrot& m = *found.minibrot;
    ExpectMinibrot(m);
    if (k.period != 0) {
      EXPECT_EQ(m.period, k.period);
      EXPECT_NEAR(Value(m.cx), k.nucleus_x, 1e-15);
      EXPECT_NEAR(Value(m.cy), k.nucleus_y, 1e-15);
    }
  }
}

TEST(Minibrot, FramesThePeriodThreeMinibrotWithItsCusp) {
  // Its cusp, where it meets the antenna of the whole set, is at -1.75.
  const Minibrot m = *FindMinibrot(SearchOf({"-1.76", "0", "0.1"}, 100)).minibrot;
  const double height = Value(m.region.height);
  const double cusp = -1.75 - Value(m.cx);
  EXPECT_LT(cusp, height / 2);
  EXPECT_GT(cusp, height / 20);
}

TEST(Minibrot, DeeperFindsLongerPeriodsCloserToThePoint) {
  const double px = -0.7436438870371587;
  const double py = 0.1318259042053;
  MinibrotSearch search = SearchOf({"-0.7436438870371587", "0.1318259042053", "1e-3"}, 100000);
  uint64_t period = 0;
  double distance = 1;
  for (int i = 0; i < 4; ++i) {
    const MinibrotFound found = FindMinibrot(search);
    ASSERT_TRUE(found.minibrot) << found.why_not;
    const Minibrot& m = *found.minibrot;
    ExpectMinibrot(m);
    EXPECT_GT(m.period, period);
    const double from_point = std::hypot(Value(m.cx) - px, Value(m.cy) - py);
    EXPECT_LT(from_point, distance);
    period = m.period;
    distance = from_point;
    search = Deeper(search, m);
  }
}

TEST(Minibrot, APointInsideAMinibrotLargerThanTheDiskFindsThatOne) {
  // Inside the main cardioid, and deep inside a period-8007 minibrot, far
  // from both nuclei in radii of the disk.
  for (const auto& [near, period] :
       {std::pair<ExactRegion, uint64_t>{{"-0.1", "0.2", "1e-6"}, 1},
        {{"-0.74364388703715870475219150611477977821525620794823",
          "0.13182590420531197049313205638514067897295227932893", "1e-60"},
         8007}}) {
    const MinibrotFound found = FindMinibrot(SearchOf(near, 10000));
    ASSERT_TRUE(found.minibrot) << found.why_not;
    EXPECT_EQ(found.minibrot->period, period);
    ExpectMinibrot(*found.minibrot);
  }
}

TEST(Minibrot, SaysWhyThereIsNoneNear) {
  const MinibrotFound outside = FindMinibrot(SearchOf({"1", "1", "0.01"}, 1000));
  EXPECT_FALSE(outside.minibrot);
  EXPECT_EQ(outside.why_not, "its orbit escapes at iteration 2");
  // Inside the period-3 minibrot, on the way to its nucleus: nothing deeper.
  const MinibrotSearch search = SearchOf({"-1.7548", "0.0001", "1e-5"}, 1000);
  const MinibrotFound found = FindMinibrot(search);
  ASSERT_TRUE(found.minibrot) << found.why_not;
  EXPECT_EQ(found.minibrot->period, 3U);
  const MinibrotFound deeper = FindMinibrot(Deeper(search, *found.minibrot));
  EXPECT_FALSE(deeper.minibrot);
  EXPECT_EQ(deeper.why_not, "none of period up to 1000");
}

}  // namespace
}  // namespace cardioid::deep
