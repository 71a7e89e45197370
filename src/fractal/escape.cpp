#include "fractal/escape.h"

#include <limits>

namespace cardioid {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the escape loop needs long double to be the 80-bit extended format with a 64-bit "
              "significand (x87); this compiler or target does not provide it");

int16_t EscapeLoop(double zr0, double zi0, double cr0, double ci0, double bound0) {
  long double zr = zr0;
  long double zi = zi0;
  const long double cr = cr0;
  const long double ci = ci0;
  const long double bound = bound0;
  uint8_t k = 0;
  for (;;) {
    const long double rr = zr * zr;
    const long double ii = zi * zi;
    const long double real = (cr + rr) - ii;
    const long double m = rr + ii;  // |z|^2 of the z this pass started from
    zi = 2 * (zr * zi) + ci;
    zr = real;
    ++k;
    if (k == 255) break;
    // Equality and an unordered m (not a number) both count as escaped.
    if (!(m < bound)) break;
  }
  return k;
}

int16_t EscapeCount(double x, double y) {
  return EscapeLoop(0.0, 0.0, x, y, 4.0);
}

}  // namespace cardioid
