#include "fractal/column_kernel.h"

#include <algorithm>
#include <cstring>

#include "fractal/escape_pass.h"

namespace cardioid {

namespace {

// An orbit that comes back to a z it had before ends at once with the count
// 255, the count the loop itself would reach.
//
// Why that is exact. A pass computes the next z and the |z|^2 it tests from
// the bits of the z before it and the fixed c alone: each operation is an
// operation of the extended format, rounding to nearest at full precision
// throughout, whose result the bits of its operands determine. So when the z
// after pass t has the same bits, in both parts, as the z after an earlier
// pass s (pass 0 meaning the start, z = 0), induction gives the
// same z after pass t + i as after pass s + i for every i, and the same
// escape test: from pass s on the orbit is a cycle through the z after
// passes s, ..., t - 1. The orbit has made its t passes without escaping, so
// each of those z has been tested (pass j + 1 tests the z after pass j) and
// found with |z|^2 below 4. Every later test is one of these again, so no
// later pass escapes and the loop runs on to the step limit: 255.
//
// Bits are compared, not numbers: -0 and +0 are equal numbers with unequal
// bits, and a NaN is no number equal to itself; with bits the argument above
// holds as it stands. Inside the loop only the real parts are compared, as
// numbers, a quick filter that bit-equal z pass unless they are NaN (a NaN z
// escapes at its next test anyway); the bits of both parts then decide. A
// repeat that goes unseen only costs passes, never a count.
//
// When to look. Each orbit keeps a snapshot of one z: first the z = 0 it
// starts from, then the z once it has made 16 passes, and again at 32, 64
// and 128. It compares z with the snapshot every 16 passes of the column's
// clock. Snapshots and comparisons both fall on the clock's multiples of 16,
// so a cycle whose period divides 16 is caught at the first comparison after
// a snapshot taken in the cycle, and a longer one when a common multiple of
// its period and 16 fits before the next snapshot. Comparing every 8 passes
// ends the cycles of the all-inside picture a few passes sooner, but where
// nothing repeats it costs half as much again as every 16.
constexpr int kCheckEvery = 16;
constexpr int kFirstSnapshot = 16;

// The bytes of an extended value's 80 bits; the rest of its storage is padding.
constexpr std::size_t kExtendedBytes = 10;
static_assert(sizeof(long double) >= kExtendedBytes);

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, kExtendedBytes) == 0;
}

// The orbit of one pixel of the column.
struct Orbit {
  std::size_t row;
  long double zr;
  long double zi;
  // z at the last snapshot; the z it started from before the first.
  long double sr;
  long double si;
  int k;              // passes made
  int next_snapshot;  // passes made at the next snapshot
  bool done;
};

// Sets the orbit out from z = 0 for the row of imaginary part ci, its first
// pass made. That pass tests |0|^2 = 0, never an escape, and makes z =
// ((cr + 0 * 0) - 0 * 0, 2 (0 * 0) + ci) where each 0 * 0 is +0: cr + 0 and
// ci + 0 exactly, the sums the pass forms (adding +0 keeps a number and
// turns -0 into +0; subtracting +0 then keeps it). Field by field, so that a
// new orbit is not copied in as a whole through memory.
inline void Start(Orbit& o, std::size_t row, double cr, double ci) {
  o.row = row;
  o.zr = static_cast<long double>(cr) + 0.0L;
  o.zi = static_cast<long double>(ci) + 0.0L;
  o.sr = 0;
  o.si = 0;
  o.k = 1;
  o.next_snapshot = kFirstSnapshot;
  o.done = false;
}

// z equals the snapshot as numbers: the loop's quick filter.
inline bool Returned(const Orbit& o) {
  return o.zr == o.sr;
}

// z equals the snapshot bit for bit: the orbit repeats.
inline bool Repeats(const Orbit& o) {
  return SameBits(o.zr, o.sr) && SameBits(o.zi, o.si);
}

// At a comparison: takes the orbit's snapshot when one is due, k passes
// made.
inline void Snapshot(Orbit& o, int k) {
  if (k >= o.next_snapshot) {
    o.sr = o.zr;
    o.si = o.zi;
    o.next_snapshot *= 2;
  }
}

// After the passes of StepTogether: ends the orbit when it escaped or reached
// the step limit, and when the loop stopped at a comparison that z passed as
// a number, ends it if it repeats and otherwise takes the snapshot the loop
// left.
inline void Settle(Orbit& o, bool out, bool returned) {
  if (out || o.k == kStepLimit) {
    o.done = true;
  } else if (returned && Repeats(o)) {
    o.k = kStepLimit;
    o.done = true;
  } else if (returned) {
    Snapshot(o, o.k);
  }
}

// Steps both orbits together until one of them is done or may repeat; clock
// counts the passes. A pass is a chain of dependent operations, each waiting
// for the one before; two independent chains side by side keep the
// floating-point unit busy in those waits. The inner loop keeps both z and
// all intermediate values on the register stack and makes no calls; the
// constants cr, ca and cb, for which the eight registers have no room, are
// only read from memory, never stored. It runs to the next comparison, so
// that the comparisons and snapshots stay out of it.
//
// ca and cb are added as doubles straight from memory (fadd m64, which
// widens the double exactly, so the sum is the one of the extended copy).
// Left alone, the compiler widens them once before the loop and reloads the
// 80-bit copies every pass; the empty asm, which emits nothing, tells it that
// the doubles may have changed, so that it widens them where they are added.
// That measured 2 to 3% faster. cr, shared by the two passes, stays an
// 80-bit copy: read as a double it measured slower.
inline void StepTogether(Orbit& a, Orbit& b, double cr, std::span<const double> rows, int& clock) {
  double ca = rows[a.row];
  double cb = rows[b.row];
  const int passes = kStepLimit - std::max(a.k, b.k);  // until the first reaches the limit
  int n = 0;
  bool a_out;
  bool b_out;
  bool returned = false;
  for (;;) {
    const int run = std::min(passes, n + kCheckEvery - (clock + n) % kCheckEvery);
    do {
      asm("" : "+m"(ca), "+m"(cb));
      a_out = Escaped(EscapePass(a.zr, a.zi, cr, ca), 4);
      b_out = Escaped(EscapePass(b.zr, b.zi, cr, cb), 4);
    } while (++n < run && !(a_out | b_out));
    if (a_out | b_out || n == passes) break;
    returned = Returned(a) || Returned(b);
    if (returned) break;
    Snapshot(a, a.k + n);
    Snapshot(b, b.k + n);
  }
  clock += n;
  a.k += n;
  b.k += n;
  Settle(a, a_out, returned);
  Settle(b, b_out, returned);
}

// Whether the orbit, its first pass made, escapes at the second: the test
// of that pass, |z|^2 formed as the pass forms it.
inline bool OutAtSecondPass(const Orbit& o) {
  const long double rr = o.zr * o.zr;
  const long double ii = o.zi * o.zi;
  return Escaped(rr + ii, 4);
}

// A finished orbit's place: the next row that needs the loop, or with none
// left a twin of the other orbit. A row whose orbit escapes at its second
// pass gets its count, 2, here: a place in the loop for one pass would cost
// more than the pass. Such rows lie in runs down a column (|c| >= 2), so the
// test is a branch the processor predicts.
inline void Refill(Orbit& o, const Orbit& other, double cr, std::span<const double> rows,
                   std::span<int16_t> counts, std::size_t& next) {
  while (next < rows.size()) {
    const std::size_t row = next++;
    Start(o, row, cr, rows[row]);
    if (!OutAtSecondPass(o)) return;
    counts[row] = 2;
  }
  o = other;
}

}  // namespace

void ComputeColumn(double x, std::span<const double> rows, std::span<int16_t> counts) {
  const std::size_t size = rows.size();
  if (size == 0) return;
  int clock = 0;
  Orbit a;
  Orbit b;
  Start(a, 0, x, rows[0]);
  Start(b, size > 1 ? 1 : 0, x, rows[size > 1 ? 1 : 0]);
  std::size_t next = std::min<std::size_t>(2, size);
  for (;;) {
    StepTogether(a, b, x, rows, clock);
    if (a.done) counts[a.row] = static_cast<int16_t>(a.k);
    if (b.done) counts[b.row] = static_cast<int16_t>(b.k);
    // A finished orbit hands its place to the next row at once. With no row
    // left it takes a twin of the other orbit: a lone orbit would leave the
    // unit idle in its waits, so the twin costs next to nothing and keeps one
    // loop for every case, one row included. When both are done and no row
    // is left, the twins are done too.
    if (a.done) Refill(a, b, x, rows, counts, next);
    if (b.done) Refill(b, a, x, rows, counts, next);
    if (a.done && b.done) return;
  }
}

}  // namespace cardioid
