#include "deep/minibrot.h"

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "deep/mp_real.h"
#include "deep/view_geometry.h"

namespace cardioid::deep {

namespace {

// Bits carried below the finest scale a number must resolve.
constexpr long kGuardBits = 64;
// Newton's steps at one precision before it counts as not converging: it
// doubles the good bits of a start near the nucleus with every step.
constexpr int kNewtonSteps = 64;
// Periods whose Newton leads nowhere near before the search gives up.
constexpr int kCandidates = 8;
// How far from the point a nucleus may lie, in radii of the disk.
constexpr double kReach = 4;
// Decimals of the nucleus past the size's leading digit: a view a millionth
// of the minibrot's size still has its centre to a billionth of its Height.
constexpr long kNucleusDecimals = 16;
constexpr int kSizeDigits = 4;

long Exponent(mpfr_srcptr x) {
  return mpfr_zero_p(x) ? LONG_MIN / 2 : mpfr_get_exp(x);
}

struct Point {
  MpReal x;
  MpReal y;
  explicit Point(mpfr_prec_t bits) : x(bits), y(bits) {}
};

Point PointOf(const std::string& cx, const std::string& cy, mpfr_prec_t bits) {
  Point c(bits);
  SetDecimal(c.x.get(), cx);
  SetDecimal(c.y.get(), cy);
  return c;
}

// The bits that tell apart points `scale` apart (its binary exponent) near
// a point whose coordinates are below 2^high.
mpfr_prec_t BitsFor(long high, long scale) {
  return static_cast<mpfr_prec_t>(std::max(high - scale, 0L) + kGuardBits);
}

long High(const Point& c) {
  return std::max({1L, Exponent(c.x.get()), Exponent(c.y.get())});
}

// |x + iy|^2 at `out`'s precision.
void Norm(mpfr_ptr out, mpfr_srcptr x, mpfr_srcptr y) {
  MpReal yy(mpfr_get_prec(out));
  mpfr_sqr(out, x, MPFR_RNDN);
  mpfr_sqr(yy.get(), y, MPFR_RNDN);
  mpfr_add(out, out, yy.get(), MPFR_RNDN);
}

// One step of the orbit and its derivative: dz <- 2 z dz + 1, z <- z^2 + c.
class Orbit {
 public:
  Orbit(const Point& c, mpfr_prec_t bits, mpfr_prec_t derivative_bits)
      : c_(c), z_(bits), dz_(derivative_bits), t_(bits), u_(bits) {
    for (MpReal* v : {&z_.x, &z_.y, &dz_.x, &dz_.y}) mpfr_set_zero(v->get(), 1);
  }

  void Step() {
    // dz' = 2 (z dz) + 1
    mpfr_mul(t_.get(), z_.x.get(), dz_.x.get(), MPFR_RNDN);
    mpfr_mul(u_.get(), z_.y.get(), dz_.y.get(), MPFR_RNDN);
    mpfr_sub(t_.get(), t_.get(), u_.get(), MPFR_RNDN);
    mpfr_mul(u_.get(), z_.x.get(), dz_.y.get(), MPFR_RNDN);
    mpfr_fma(u_.get(), z_.y.get(), dz_.x.get(), u_.get(), MPFR_RNDN);
    mpfr_mul_2ui(dz_.x.get(), t_.get(), 1, MPFR_RNDN);
    mpfr_add_ui(dz_.x.get(), dz_.x.get(), 1, MPFR_RNDN);
    mpfr_mul_2ui(dz_.y.get(), u_.get(), 1, MPFR_RNDN);
    // z' = z^2 + c
    mpfr_sqr(t_.get(), z_.x.get(), MPFR_RNDN);
    mpfr_sqr(u_.get(), z_.y.get(), MPFR_RNDN);
    mpfr_sub(t_.get(), t_.get(), u_.get(), MPFR_RNDN);
    mpfr_mul(u_.get(), z_.x.get(), z_.y.get(), MPFR_RNDN);
    mpfr_mul_2ui(u_.get(), u_.get(), 1, MPFR_RNDN);
    mpfr_add(z_.x.get(), t_.get(), c_.x.get(), MPFR_RNDN);
    mpfr_add(z_.y.get(), u_.get(), c_.y.get(), MPFR_RNDN);
  }

  const Point& Z() const { return z_; }
  const Point& Dz() const { return dz_; }

 private:
  const Point& c_;
  Point z_;
  Point dz_;
  MpReal t_;
  MpReal u_;
};

// How a scan of the orbit ended.
struct ScanEnd {
  enum class Reason { Taken, Escaped, Limit } reason;
  uint64_t n = 0;
  // The n above `above` where |z_n| last fell to half its least before: the
  // period of the atom domain c lies in. Inside a minibrot the orbit
  // settles on its cycle, whose point nearest 0 it meets first at n = p;
  // the halving keeps an orbit that creeps towards its cycle from moving
  // it on.
  uint64_t closest = 0;
};

// Iterates c's orbit, and hands each n above `above` at which
// |z_n| < r |dz_n| to `hit`, until `hit` takes one (returns true), the orbit
// escapes or n reaches `limit`. The test needs z to the bits that resolve r
// only, and dz to a few significant bits.
ScanEnd Scan(const Point& c, mpfr_prec_t bits, mpfr_srcptr r, uint64_t above, uint64_t limit,
             const std::function<bool(uint64_t)>& hit, const StopFlag* stop) {
  Orbit orbit(c, bits, 64);
  MpReal rr(64), z2(64), dz2(64), least(64);
  mpfr_sqr(rr.get(), r, MPFR_RNDN);
  mpfr_set_inf(least.get(), 1);
  uint64_t closest = 0;
  for (uint64_t n = 1; n <= limit; ++n) {
    orbit.Step();
    Norm(z2.get(), orbit.Z().x.get(), orbit.Z().y.get());
    if (mpfr_cmp_ui(z2.get(), 4) > 0) return {ScanEnd::Reason::Escaped, n, closest};
    if (n > above) {
      // |z|^2 below a quarter of the least: |z| below half.
      mpfr_mul_2ui(dz2.get(), z2.get(), 2, MPFR_RNDN);
      if (mpfr_less_p(dz2.get(), least.get())) {
        mpfr_set(least.get(), z2.get(), MPFR_RNDN);
        closest = n;
      }
      Norm(dz2.get(), orbit.Dz().x.get(), orbit.Dz().y.get());
      mpfr_mul(dz2.get(), dz2.get(), rr.get(), MPFR_RNDN);
      if (mpfr_less_p(z2.get(), dz2.get()) && hit(n)) {
        return {ScanEnd::Reason::Taken, n, closest};
      }
    }
    if ((n & 63) == 0) CheckStop(stop);
  }
  return {ScanEnd::Reason::Limit, limit, closest};
}

// Newton's method for z_p(c) = 0 from c, at c's precision: whether it
// converged to the last bits.
bool Newton(Point& c, uint64_t period, const StopFlag* stop) {
  const mpfr_prec_t bits = mpfr_get_prec(c.x.get());
  Point step(bits);
  MpReal norm(bits), t(bits);
  for (int i = 0; i < kNewtonSteps; ++i) {
    Orbit orbit(c, bits, bits);
    for (uint64_t n = 0; n < period; ++n) {
      orbit.Step();
      if ((n & 63) == 63) CheckStop(stop);
    }
    const Point& z = orbit.Z();
    const Point& dz = orbit.Dz();
    // step = z / dz = z conj(dz) / |dz|^2
    Norm(norm.get(), dz.x.get(), dz.y.get());
    if (mpfr_zero_p(norm.get())) return false;
    mpfr_mul(step.x.get(), z.x.get(), dz.x.get(), MPFR_RNDN);
    mpfr_fma(step.x.get(), z.y.get(), dz.y.get(), step.x.get(), MPFR_RNDN);
    mpfr_mul(step.y.get(), z.y.get(), dz.x.get(), MPFR_RNDN);
    mpfr_mul(t.get(), z.x.get(), dz.y.get(), MPFR_RNDN);
    mpfr_sub(step.y.get(), step.y.get(), t.get(), MPFR_RNDN);
    mpfr_div(step.x.get(), step.x.get(), norm.get(), MPFR_RNDN);
    mpfr_div(step.y.get(), step.y.get(), norm.get(), MPFR_RNDN);
    mpfr_sub(c.x.get(), c.x.get(), step.x.get(), MPFR_RNDN);
    mpfr_sub(c.y.get(), c.y.get(), step.y.get(), MPFR_RNDN);
    if (!mpfr_number_p(c.x.get()) || !mpfr_number_p(c.y.get()) || High(c) > 2) return false;
    // Converged once the step is within the rounding of z_p: each of its p
    // steps rounds, and the roundings grow as the derivative does.
    const long last = High(c) - bits + 8 + std::bit_width(period);
    if (Exponent(step.x.get()) < last && Exponent(step.y.get()) < last) return true;
  }
  return false;
}

// The size of the minibrot of nucleus c and period p: |1 / (beta L^2)|,
// L = prod_{k=1}^{p-1} 2 z_k the derivative of the cycle, beta =
// 1 + sum_{k=1}^{p-1} 1 / prod_{j<=k} 2 z_j; 1 for the whole set.
MpReal SizeOf(const Point& c, uint64_t period) {
  const mpfr_prec_t bits = mpfr_get_prec(c.x.get());
  Orbit orbit(c, bits, 64);
  Point l(64), beta(64), t(64);
  MpReal norm(64), u(64);
  mpfr_set_ui(l.x.get(), 1, MPFR_RNDN);
  mpfr_set_zero(l.y.get(), 1);
  mpfr_set_ui(beta.x.get(), 1, MPFR_RNDN);
  mpfr_set_zero(beta.y.get(), 1);
  for (uint64_t n = 1; n < period; ++n) {
    orbit.Step();
    const Point& z = orbit.Z();
    // l <- 2 z l
    mpfr_mul(t.x.get(), z.x.get(), l.x.get(), MPFR_RNDN);
    mpfr_mul(u.get(), z.y.get(), l.y.get(), MPFR_RNDN);
    mpfr_sub(t.x.get(), t.x.get(), u.get(), MPFR_RNDN);
    mpfr_mul(t.y.get(), z.x.get(), l.y.get(), MPFR_RNDN);
    mpfr_fma(t.y.get(), z.y.get(), l.x.get(), t.y.get(), MPFR_RNDN);
    mpfr_mul_2ui(l.x.get(), t.x.get(), 1, MPFR_RNDN);
    mpfr_mul_2ui(l.y.get(), t.y.get(), 1, MPFR_RNDN);
    // beta <- beta + 1 / l = beta + conj(l) / |l|^2
    Norm(norm.get(), l.x.get(), l.y.get());
    mpfr_div(u.get(), l.x.get(), norm.get(), MPFR_RNDN);
    mpfr_add(beta.x.get(), beta.x.get(), u.get(), MPFR_RNDN);
    mpfr_div(u.get(), l.y.get(), norm.get(), MPFR_RNDN);
    mpfr_sub(beta.y.get(), beta.y.get(), u.get(), MPFR_RNDN);
  }
  // |beta L^2| = |beta| |L|^2
  MpReal size(64);
  Norm(size.get(), beta.x.get(), beta.y.get());
  mpfr_sqrt(size.get(), size.get(), MPFR_RNDN);
  Norm(norm.get(), l.x.get(), l.y.get());
  mpfr_mul(size.get(), size.get(), norm.get(), MPFR_RNDN);
  mpfr_ui_div(size.get(), 1, size.get(), MPFR_RNDN);
  return size;
}

// The distance between two points, to 64 bits.
MpReal Distance(const Point& a, const Point& b) {
  const mpfr_prec_t bits = std::max(mpfr_get_prec(a.x.get()), mpfr_get_prec(b.x.get()));
  MpReal dx(bits), dy(bits), d(64);
  mpfr_sub(dx.get(), a.x.get(), b.x.get(), MPFR_RNDN);
  mpfr_sub(dy.get(), a.y.get(), b.y.get(), MPFR_RNDN);
  Norm(d.get(), dx.get(), dy.get());
  mpfr_sqrt(d.get(), d.get(), MPFR_RNDN);
  return d;
}

// How far from the point a nucleus may lie: kReach radii of the disk, or
// for a point inside the minibrot, kReach of its sizes.
enum class Reach { Radii, Sizes };

// The nucleus of period `period` that Newton's method reaches from the
// point, within reach of it, and its minibrot; none when Newton leads
// elsewhere.
std::optional<Minibrot> NucleusFrom(const Point& point, mpfr_srcptr radius, Reach within,
                                    uint64_t period, const StopFlag* stop) {
  Point c(mpfr_get_prec(point.x.get()));
  mpfr_set(c.x.get(), point.x.get(), MPFR_RNDN);
  mpfr_set(c.y.get(), point.y.get(), MPFR_RNDN);
  // Newton at the precision of the disk, then again at that of the
  // minibrot's size as long as it asks for more.
  MpReal size(64);
  for (;;) {
    if (!Newton(c, period, stop)) return std::nullopt;
    size = SizeOf(c, period);
    if (!mpfr_regular_p(size.get())) return std::nullopt;
    // Newton's rounding grows with the period as its convergence test
    // allows.
    const mpfr_prec_t needed = BitsFor(High(c), Exponent(size.get())) + std::bit_width(period);
    if (needed <= mpfr_get_prec(c.x.get())) break;
    mpfr_prec_round(c.x.get(), needed, MPFR_RNDN);
    mpfr_prec_round(c.y.get(), needed, MPFR_RNDN);
  }
  MpReal reach(64);
  mpfr_mul_d(reach.get(), within == Reach::Radii ? radius : size.get(), kReach, MPFR_RNDN);
  if (mpfr_greater_p(Distance(c, point).get(), reach.get())) return std::nullopt;
  // Its period: the first k whose z_k is 0 to the rounding of c, a
  // distance from a nucleus of period k far below the size, so that none
  // other than this one is that near.
  const mpfr_prec_t bits = mpfr_get_prec(c.x.get());
  MpReal zero(64);
  mpfr_set_ui_2exp(zero.get(), 1, High(c) - bits + 32 + std::bit_width(period), MPFR_RNDN);
  const ScanEnd end = Scan(
      c, bits, zero.get(), 0, period, [](uint64_t) { return true; }, stop);
  if (end.reason != ScanEnd::Reason::Taken) return std::nullopt;

  Minibrot found;
  found.period = end.n;
  if (found.period != period) size = SizeOf(c, found.period);
  MpReal digits(64);
  mpfr_log10(digits.get(), size.get(), MPFR_RNDN);
  const long decimals =
      std::max(static_cast<long>(std::ceil(-mpfr_get_d(digits.get(), MPFR_RNDN))), 0L) +
      kNucleusDecimals;
  found.cx = FixedText(c.x.get(), decimals);
  found.cy = FixedText(c.y.get(), decimals);
  found.size = ScientificText(size.get(), kSizeDigits);
  MpReal frame(64);
  mpfr_mul_d(frame.get(), size.get(), kFrameSizes, MPFR_RNDN);
  found.region = {found.cx, found.cy, ScientificText(frame.get(), kSizeDigits)};
  return found;
}

}  // namespace

MinibrotSearch SearchOf(const ExactRegion& view, uint64_t max_period) {
  MpReal radius(64);
  SetDecimal(radius.get(), view.height);
  mpfr_mul_d(radius.get(), radius.get(), kSearchShare, MPFR_RNDN);
  return {view.cx, view.cy, ScientificText(radius.get(), kSizeDigits), 0, max_period};
}

MinibrotFound FindMinibrot(const MinibrotSearch& search, const StopFlag* stop) {
  MpReal radius(64);
  SetDecimal(radius.get(), search.radius);
  const Point probe = PointOf(search.cx, search.cy, 64);
  const Point point = PointOf(search.cx, search.cy, BitsFor(High(probe), Exponent(radius.get())));
  MinibrotFound result;
  // The periods whose nucleus Newton's method came back to: the orbit of a
  // point near a minibrot comes near 0 at multiples of its period, and
  // Newton there leads back to it.
  std::vector<uint64_t> passed;
  int tries = 0;
  const ScanEnd end = Scan(
      point, mpfr_get_prec(point.x.get()), radius.get(), search.above_period, search.max_period,
      [&](uint64_t period) {
        if (std::any_of(passed.begin(), passed.end(),
                        [period](uint64_t p) { return period % p == 0; })) {
          return false;
        }
        result.minibrot = NucleusFrom(point, radius.get(), Reach::Radii, period, stop);
        if (result.minibrot && result.minibrot->period <= search.above_period) {
          passed.push_back(result.minibrot->period);
          result.minibrot.reset();
        }
        return result.minibrot.has_value() || ++tries == kCandidates;
      },
      stop);
  // An orbit that neither escapes nor shows a period in the disk settles
  // on a cycle: the point lies inside a minibrot larger than the disk.
  if (!result.minibrot && end.reason == ScanEnd::Reason::Limit && end.closest > 0) {
    result.minibrot = NucleusFrom(point, radius.get(), Reach::Sizes, end.closest, stop);
    if (result.minibrot && result.minibrot->period <= search.above_period) result.minibrot.reset();
  }
  if (result.minibrot) return result;
  switch (end.reason) {
    case ScanEnd::Reason::Escaped:
      result.why_not = "its orbit escapes at iteration " + std::to_string(end.n);
      break;
    case ScanEnd::Reason::Limit:
      result.why_not = "none of period up to " + std::to_string(end.n);
      break;
    case ScanEnd::Reason::Taken:
      result.why_not =
          "Newton's method found no nucleus near it, up to period " + std::to_string(end.n);
      break;
  }
  return result;
}

bool RefineNucleus(mpfr_ptr cx, mpfr_ptr cy, uint64_t period, const StopFlag* stop) {
  Point c(mpfr_get_prec(cx));
  mpfr_set(c.x.get(), cx, MPFR_RNDN);
  mpfr_set(c.y.get(), cy, MPFR_RNDN);
  if (!Newton(c, period, stop)) return false;
  mpfr_set(cx, c.x.get(), MPFR_RNDN);
  mpfr_set(cy, c.y.get(), MPFR_RNDN);
  return true;
}

MinibrotSearch Deeper(const MinibrotSearch& search, const Minibrot& found) {
  // Every digit of both points.
  const auto bits = static_cast<mpfr_prec_t>(
      4 * (search.cx.size() + search.cy.size() + found.cx.size() + found.cy.size()) + kGuardBits);
  MpReal half = Distance(PointOf(search.cx, search.cy, bits), PointOf(found.cx, found.cy, bits));
  mpfr_div_2ui(half.get(), half.get(), 1, MPFR_RNDN);
  return {search.cx, search.cy, ScientificText(half.get(), kSizeDigits), found.period,
          search.max_period};
}

}  // namespace cardioid::deep
