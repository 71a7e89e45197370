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

}  // namespace cardioid::deep
