// The orbit's steps apart from ComputeOrbit, which takes them: a program
// may put a ComputeOrbit of its own in the engine's place (the tests of a
// picture known to be wrong do) and still link the steps.
#include "deep/reference_orbit.h"

namespace cardioid::deep {

OrbitSteps::OrbitSteps(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits)
    : cx_(mpfr_get_prec(cx)),
      cy_(mpfr_get_prec(cy)),
      x_(bits),
      y_(bits),
      xx_(bits),
      yy_(bits),
      sum_(bits) {
  mpfr_set(cx_.get(), cx, MPFR_RNDN);
  mpfr_set(cy_.get(), cy, MPFR_RNDN);
  mpfr_set_zero(x_.get(), 1);
  mpfr_set_zero(y_.get(), 1);
}

void OrbitSteps::Extend(uint32_t limit, const std::function<void(mpfr_srcptr, mpfr_srcptr)>& keep,
                        const std::function<void(uint64_t)>& progress, const StopFlag* stop) {
  if (length_ == 0) {
    keep(x_.get(), y_.get());
    length_ = 1;
  }
  // Z_n is kept, n = length_ - 1: the next is Z_{n+1}.
  for (uint64_t n = length_ - 1; !escaped_ && n + 1 < limit; ++n) {
    mpfr_sqr(xx_.get(), x_.get(), MPFR_RNDN);
    mpfr_sqr(yy_.get(), y_.get(), MPFR_RNDN);
    mpfr_add(sum_.get(), xx_.get(), yy_.get(), MPFR_RNDN);
    if (mpfr_cmp_ui(sum_.get(), 4) >= 0) {
      escaped_ = true;
      break;
    }
    mpfr_mul(sum_.get(), x_.get(), y_.get(), MPFR_RNDN);
    mpfr_mul_2ui(sum_.get(), sum_.get(), 1, MPFR_RNDN);
    mpfr_add(y_.get(), sum_.get(), cy_.get(), MPFR_RNDN);
    mpfr_sub(x_.get(), xx_.get(), yy_.get(), MPFR_RNDN);
    mpfr_add(x_.get(), x_.get(), cx_.get(), MPFR_RNDN);
    keep(x_.get(), y_.get());
    ++length_;
    if ((n & 63) == 63) CheckStop(stop);
    if ((n & 4095) == 4095) progress(n + 1);
  }
}

}  // namespace cardioid::deep
