#pragma once

#include <mpfr.h>

#include <cstdint>

#include "deep/stop.h"

namespace cardioid::deep {

// The count of c = (cx, cy) by the plain loop z <- z^2 + c at `bits`, with
// no difference, skip or hardware number anywhere: what the perturbed
// counts are checked against.
// It gives up (Stopped) once `stop` is set.
uint32_t PlainCount(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                    const StopFlag* stop = nullptr);

// The continuous count of c by the same loop, the passes after the escape
// made at `bits` too: for the pixels whose passes doubles cannot follow. The
// limit for a c that reaches it. It gives up (Stopped) once `stop` is set.
double PlainSmoothCount(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                        const StopFlag* stop = nullptr);

}  // namespace cardioid::deep
