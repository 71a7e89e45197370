#include "deep/plain_check.h"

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

}  // namespace cardioid::deep
