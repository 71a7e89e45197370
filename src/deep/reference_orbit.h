#pragma once

#include <mpfr.h>

#include <cstdint>
#include <functional>

#include "deep/mp_real.h"
#include "deep/stop.h"

namespace cardioid::deep {

// The orbit of the centre, Z_0 = 0, Z_{n+1} = Z_n^2 + C, computed at `bits`
// and handed to `keep` one Z at a time: Z_0 up to the first Z with |Z|^2 >= 4
// or up to Z_{limit - 1}, all a pixel iterated `limit` passes can need.
// `progress` hears the iterations done every 4096 of them; it gives up
// (Stopped) within 64 iterations of `stop` being set, a fraction of a
// millisecond at thousands of bits.
void ComputeOrbit(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                  const std::function<void(mpfr_srcptr, mpfr_srcptr)>& keep,
                  const std::function<void(uint64_t)>& progress, const StopFlag* stop);

// The same orbit computed in steps: each Extend goes on from where the last
// ended, handing `keep` the Z after those it had, up to the same end as
// ComputeOrbit with its limit.
class OrbitSteps {
 public:
  OrbitSteps(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits);
  void Extend(uint32_t limit, const std::function<void(mpfr_srcptr, mpfr_srcptr)>& keep,
              const std::function<void(uint64_t)>& progress, const StopFlag* stop);
  // The Z kept so far.
  uint64_t Length() const { return length_; }

 private:
  MpReal cx_, cy_, x_, y_, xx_, yy_, sum_;
  uint64_t length_ = 0;
  bool escaped_ = false;
};

}  // namespace cardioid::deep
