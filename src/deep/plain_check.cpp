#include "deep/plain_check.h"

#include <cmath>

#include "deep/mp_real.h"
#include "deep/reference_orbit.h"

namespace cardioid::deep {

uint32_t PlainCount(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                    const StopFlag* stop) {
  // The orbit keeps Z_0 to the first Z that escapes, or Z_{limit - 1}: as
  // many Z as the count.
  uint32_t kept = 0;
  ComputeOrbit(
      cx, cy, bits, limit, [&kept](mpfr_srcptr, mpfr_srcptr) { ++kept; }, [](uint64_t) {}, stop);
  return kept;
}

double PlainSmoothCount(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                        const StopFlag* stop) {
  MpReal x(bits), y(bits), xx(bits), yy(bits), sum(bits);
  uint32_t kept = 0;
  ComputeOrbit(
      cx, cy, bits, limit,
      [&](mpfr_srcptr zx, mpfr_srcptr zy) {
        ++kept;
        mpfr_set(x.get(), zx, MPFR_RNDN);
        mpfr_set(y.get(), zy, MPFR_RNDN);
      },
      [](uint64_t) {}, stop);
  if (kept >= limit) return limit;
  // Each pass near |z| = 2 takes about two bits of the precision: past
  // bits / 2 of them nothing of it is left.
  long passes = 0;
  for (;; ++passes) {
    mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
    mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
    mpfr_add(sum.get(), xx.get(), yy.get(), MPFR_RNDN);
    if (mpfr_cmp_ui_2exp(sum.get(), 1, 32) >= 0 || passes == bits / 2) break;
    mpfr_mul(y.get(), x.get(), y.get(), MPFR_RNDN);
    mpfr_mul_2ui(y.get(), y.get(), 1, MPFR_RNDN);
    mpfr_add(y.get(), y.get(), cy, MPFR_RNDN);
    mpfr_sub(x.get(), xx.get(), yy.get(), MPFR_RNDN);
    mpfr_add(x.get(), x.get(), cx, MPFR_RNDN);
  }
  mpfr_log2(sum.get(), sum.get(), MPFR_RNDN);
  return static_cast<double>(kept) + static_cast<double>(passes) -
         std::log2(0.5 * mpfr_get_d(sum.get(), MPFR_RNDN));
}

PlainShape PlainDistance(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_srcptr step, uint32_t limit,
                         const StopFlag* stop) {
  const mpfr_prec_t bits = mpfr_get_prec(cx);
  MpReal x(bits), y(bits), dx(bits), dy(bits), xx(bits), yy(bits), sum(bits), t(bits), u(bits);
  for (MpReal* v : {&x, &y, &dx, &dy}) mpfr_set_zero(v->get(), 1);
  // Passes to the escape, then as many as PlainSmoothCount makes after it.
  bool escaped = false;
  long after = 0;
  for (uint32_t n = 0;; ++n) {
    if (!escaped && n + 1 >= limit) return {};
    mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
    mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
    mpfr_add(sum.get(), xx.get(), yy.get(), MPFR_RNDN);
    escaped = escaped || mpfr_cmp_ui(sum.get(), 4) >= 0;
    if (escaped && (mpfr_cmp_ui_2exp(sum.get(), 1, 32) >= 0 || after++ == bits / 2)) break;
    if ((n & 63) == 63) CheckStop(stop);
    // d <- 2 z d + step
    mpfr_mul(t.get(), y.get(), dy.get(), MPFR_RNDN);
    mpfr_fms(t.get(), x.get(), dx.get(), t.get(), MPFR_RNDN);
    mpfr_mul(u.get(), y.get(), dx.get(), MPFR_RNDN);
    mpfr_fma(u.get(), x.get(), dy.get(), u.get(), MPFR_RNDN);
    mpfr_mul_2ui(dy.get(), u.get(), 1, MPFR_RNDN);
    mpfr_mul_2ui(dx.get(), t.get(), 1, MPFR_RNDN);
    mpfr_add(dx.get(), dx.get(), step, MPFR_RNDN);
    // z <- z^2 + c
    mpfr_mul(t.get(), x.get(), y.get(), MPFR_RNDN);
    mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
    mpfr_add(y.get(), t.get(), cy, MPFR_RNDN);
    mpfr_sub(x.get(), xx.get(), yy.get(), MPFR_RNDN);
    mpfr_add(x.get(), x.get(), cx, MPFR_RNDN);
  }
  // d is in pixel units, near 2 |z| ln |z| over the distance: doubles hold
  // the last steps, which take no constant from MPFR's caches.
  const double zr = mpfr_get_d(x.get(), MPFR_RNDN);
  const double zi = mpfr_get_d(y.get(), MPFR_RNDN);
  const double dr = mpfr_get_d(dx.get(), MPFR_RNDN);
  const double di = mpfr_get_d(dy.get(), MPFR_RNDN);
  const double norm = mpfr_get_d(sum.get(), MPFR_RNDN);
  return {std::sqrt(norm) * std::log(norm) / std::hypot(dr, di),
          std::atan2(zi, zr) - std::atan2(di, dr)};
}

}  // namespace cardioid::deep
