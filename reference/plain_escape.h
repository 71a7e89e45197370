#pragma once

// The escape loop written plainly and apart from the program, from the
// description of the iteration alone: one pixel at a time, in long double,
// the way it reads on paper. The program's own, faster code is checked
// against it count for count, and measured against it, so it must never
// share code with the program.

namespace cardioid::reference {

// The iteration count of the point (x, y): the pass at which |z|^2 reached
// 4, or 255.
inline int PlainEscapeCount(double x, double y) {
  long double zr = 0, zi = 0;
  const long double cr = x, ci = y;
  int k = 0;
  for (;;) {
    const long double rr = zr * zr;
    const long double ii = zi * zi;
    const long double next_real = (cr + rr) - ii;
    const long double size = rr + ii;
    zi = 2 * (zr * zi) + ci;
    zr = next_real;
    k = k + 1;
    if (k == 255 || !(size < 4)) return k;
  }
}

}  // namespace cardioid::reference
