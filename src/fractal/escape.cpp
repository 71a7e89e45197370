/*
 * Counts passes of z <- z^2 + c by calling EscapePass until Escaped is true or kStepLimit is
 * reached.
 */
#include "fractal/escape.h"

#include "fractal/escape_pass.h"

namespace cardioid {

int16_t EscapeLoop(double zr0, double zi0, double cr0, double ci0, double bound0) {
  long double zr = zr0;
  long double zi = zi0;
  const long double bound = bound0;
  uint8_t k = 0;
  for (;;) {
    const long double m = EscapePass(zr, zi, cr0, ci0);
    ++k;
    // The limit stops k at 255, before its eight bits wrap.
    if (k == kStepLimit || Escaped(m, bound)) break;
  }
  return k;
}

int16_t EscapeCount(double x, double y) {
  return EscapeLoop(0.0, 0.0, x, y, 4.0);
}

}  // namespace cardioid
