/*
 * Iterates z^2 + C in registers of `bits` precision, giving each Z to the callback as soon as it
 * is made, and ends by escape, by the limit or by a Stopped exception.
 */
#include "deep/reference_orbit.h"

#include "deep/mp_real.h"

namespace cardioid::deep {

void ComputeOrbit(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                  const std::function<void(mpfr_srcptr, mpfr_srcptr)>& keep,
                  const std::function<void(uint64_t)>& progress, const StopFlag* stop) {
  MpReal x(bits), y(bits), xx(bits), yy(bits), sum(bits);
  mpfr_set_zero(x.get(), 1);
  mpfr_set_zero(y.get(), 1);
  keep(x.get(), y.get());
  // Written as n + 1 < limit because limit - 1 would wrap at 0; limits 0 and 1 both keep Z_0
  // alone.
  for (uint32_t n = 0; n + 1 < limit; ++n) {
    mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
    mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
    mpfr_add(sum.get(), xx.get(), yy.get(), MPFR_RNDN);
    // The Z tested here was already kept: C = 2 keeps 0 and 2, then stops at sum 4.
    if (mpfr_cmp_ui(sum.get(), 4) >= 0) break;
    mpfr_mul(sum.get(), x.get(), y.get(), MPFR_RNDN);
    mpfr_mul_2ui(sum.get(), sum.get(), 1, MPFR_RNDN);
    mpfr_add(y.get(), sum.get(), cy, MPFR_RNDN);
    mpfr_sub(x.get(), xx.get(), yy.get(), MPFR_RNDN);
    mpfr_add(x.get(), x.get(), cx, MPFR_RNDN);
    keep(x.get(), y.get());
    if ((n & 63) == 63) CheckStop(stop);
    if ((n & 4095) == 4095) progress(n + 1);
  }
}

}  // namespace cardioid::deep
