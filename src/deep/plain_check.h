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

// The distance estimate of c in pixels of `step`, 2 |z| ln |z| / |dz/dc| /
// step, and the angle of z / (dz/dc), where PlainSmoothCount takes its
// count: dz/dc carried beside z in the same loop at `bits`. 0 and 0 for a c
// that reaches the limit. It gives up (Stopped) once `stop` is set.
struct PlainShape {
  double distance = 0;
  double direction = 0;
};
PlainShape PlainDistance(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_srcptr step, uint32_t limit,
                         const StopFlag* stop = nullptr);

}  // namespace cardioid::deep
