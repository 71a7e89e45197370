/*
 * Computes a whole orbit in one call through the stepwise OrbitSteps.
 */
#include "deep/reference_orbit.h"

namespace cardioid::deep {

void ComputeOrbit(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                  const std::function<void(mpfr_srcptr, mpfr_srcptr)>& keep,
                  const std::function<void(uint64_t)>& progress, const StopFlag* stop) {
  // The stepper is a temporary, so no call resumes an earlier orbit.
  OrbitSteps(cx, cy, bits).Extend(limit, keep, progress, stop);
}

}  // namespace cardioid::deep
