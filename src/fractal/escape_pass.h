#pragma once

#include <limits>

namespace cardioid {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the escape loop needs long double to be the 80-bit extended format with a 64-bit "
              "significand (x87); this compiler or target does not provide it");

// Passes of the escape loop at most; the count of a point that stays.
inline constexpr int kStepLimit = 255;

// One pass of the escape loop, z <- z^2 + c, its operations in the loop's own
// order and in extended precision. Returns |z|^2 of the z the pass started
// from, for the escape test. Inline, so that a caller's loop keeps z on the
// register stack and makes no call. c comes as doubles: each is widened
// exactly where it is added, which x87 does in the add itself.
inline long double EscapePass(long double& zr, long double& zi, double cr, double ci) {
  const long double rr = zr * zr;
  const long double ii = zi * zi;
  const long double real = (cr + rr) - ii;
  const long double m = rr + ii;
  zi = 2 * (zr * zi) + ci;
  zr = real;
  return m;
}

// The escape test of a pass: |z|^2 equal to the bound counts as escaped, and
// so does an unordered one (not a number).
inline bool Escaped(long double m, long double bound) {
  return !(m < bound);
}

}  // namespace cardioid
