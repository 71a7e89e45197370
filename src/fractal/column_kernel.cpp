#include "fractal/column_kernel.h"

#include <algorithm>

#include "fractal/escape_pass.h"

namespace cardioid {

namespace {

// One pass of the loop; true when the z it started from had escaped.
inline bool Pass(long double& zr, long double& zi, long double cr, long double ci) {
  return Escaped(EscapePass(zr, zi, cr, ci), 4);
}

// The orbit of one pixel of the column, from z = 0.
struct Orbit {
  std::size_t row;
  long double zr = 0;
  long double zi = 0;
  int k = 0;  // passes made
  bool done = false;
};

// Steps both orbits together until one of them is done. A pass is a chain of
// dependent operations, each waiting for the one before; two independent
// chains side by side keep the floating-point unit busy in those waits. The
// inner loop keeps both z and all intermediate values on the register stack
// and makes no calls; the constants cr, ca and cb, for which the eight
// registers have no room, are only read from memory, never stored.
inline void StepTogether(Orbit& a, Orbit& b, long double cr, std::span<const double> rows) {
  const long double ca = rows[a.row];
  const long double cb = rows[b.row];
  const int passes = kStepLimit - std::max(a.k, b.k);  // until the first reaches the limit
  int n = 0;
  bool a_out;
  bool b_out;
  do {
    a_out = Pass(a.zr, a.zi, cr, ca);
    b_out = Pass(b.zr, b.zi, cr, cb);
  } while (++n < passes && !(a_out | b_out));
  a.k += n;
  b.k += n;
  a.done = a_out || a.k == kStepLimit;
  b.done = b_out || b.k == kStepLimit;
}

}  // namespace

void ComputeColumn(double x, std::span<const double> rows, std::span<int16_t> counts) {
  const std::size_t size = rows.size();
  if (size == 0) return;
  const long double cr = x;
  Orbit a{0};
  Orbit b{size > 1 ? 1u : 0u};
  std::size_t next = std::min<std::size_t>(2, size);
  for (;;) {
    StepTogether(a, b, cr, rows);
    if (a.done) counts[a.row] = static_cast<int16_t>(a.k);
    if (b.done) counts[b.row] = static_cast<int16_t>(b.k);
    if (a.done && b.done && next == size) return;
    // A finished orbit hands its place to the next row at once. With no row
    // left it takes a twin of the other orbit: a lone orbit would leave the
    // unit idle in its waits, so the twin costs next to nothing and keeps one
    // loop for every case, one row included.
    if (a.done) a = next < size ? Orbit{next++} : b;
    if (b.done) b = next < size ? Orbit{next++} : a;
  }
}

}  // namespace cardioid
