#include "fractal/column_kernel.h"

#include <algorithm>
#include <array>
#include <cstddef>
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

// Three orbits side by side, in one array so that their values lie at fixed
// distances from the first.
using Orbits = std::array<Orbit, 3>;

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

// After the passes of StepThree: ends the orbit when it escaped or reached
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

// One pass of an orbit whose z lies at st(R) and st(I) = st(R + 1) of a
// six-deep register stack, R1 = R + 1 and R2 = R + 2 (the assembler takes
// register numbers only as they stand), leaving its next z there and the
// escape test of the pass, as Escaped gives it, in the byte OUT. The real
// part of c is at k, the orbit's imaginary part CI bytes after it.
//
// It is EscapePass, operation for operation, with the operands of two
// additions the other way round: it forms rr + cr and ii + rr where the loop
// forms cr + rr and rr + ii. Addition is commutative in the extended format,
// rounding included, so each result has the bits the loop's has. zr * zi,
// doubled by adding it to itself, then plus ci, is the loop's zi; the doubling
// is exact, as 2 * (zr * zi) is. The stack is at most eight deep: the six
// values of z and two of this pass.
// clang-format off
#define CARDIOID_PASS(R, R1, R2, CI, OUT)                                  \
  "fld %%st(" #R ")\n\t"          /* zr */                                 \
  "fmul %%st(" #R2 "), %%st\n\t"  /* zr * zi */                            \
  "fadd %%st(0), %%st\n\t"        /* 2 (zr * zi) */                        \
  "faddl " CI "(%[k])\n\t"        /* the next zi */                        \
  "fxch %%st(" #R2 ")\n\t"        /* in zi's place; zi on top */           \
  "fmul %%st(0), %%st\n\t"        /* ii */                                 \
  "fld %%st(" #R1 ")\n\t"         /* zr */                                 \
  "fmul %%st(0), %%st\n\t"        /* rr */                                 \
  "fst %%st(" #R2 ")\n\t"         /* rr in zr's place, zr no longer needed */ \
  "faddl (%[k])\n\t"              /* rr + cr */                            \
  "fsub %%st(1), %%st\n\t"        /* (rr + cr) - ii, the next zr */        \
  "fxch %%st(" #R2 ")\n\t"        /* in zr's place; rr on top */           \
  "faddp %%st, %%st(1)\n\t"       /* ii + rr, the |z|^2 tested */          \
  "flds %[four]\n\t"                                                       \
  "fcomip %%st(1), %%st\n\t"      /* below-or-equal: not below 4, or unordered */ \
  "fstp %%st(0)\n\t"                                                       \
  "setbe %[" OUT "]\n\t"
// clang-format on

// Makes passes of three orbits together from n passes made until one of
// them escapes, the step limit's passes are made, or a comparison due at run
// passes and every kCheckEvery after finds z equal to its snapshot as a
// number or falls where a snapshot is due (snap passes or more); returns the
// passes made. A pass is a chain of dependent operations, each waiting for
// the one before; three chains side by side keep the floating-point unit
// busy in those waits. The six values of z stay on the register stack from
// the first pass to the last: written by hand, because the compiler, short
// of registers for three orbits, moves them through memory every pass, and
// that costs three times the passes. The comparisons that find nothing are
// made here too, so that z is not stored and loaded again at each: an
// 80-bit load or store costs about half a pass.
inline int PassThree(Orbits& orbits, const std::array<double, 4>& c, int n, int run, int passes,
                     int snap, bool& a_out, bool& b_out, bool& c_out) {
  // The assembly has as many operands as the compiler takes: it steps to the
  // next comparison by a 16 written in it.
  static_assert(kCheckEvery == 16);
  static constexpr float kFour = 4;
  unsigned char a_escaped;
  unsigned char b_escaped;
  unsigned char c_escaped;
  unsigned char any;
  // The orbits' values are reached through one register and the constants
  // through another, so that an unoptimized build finds registers enough.
  asm("fldt 2*%c[size]+%c[zi](%[o])\n\t"
      "fldt 2*%c[size]+%c[zr](%[o])\n\t"
      "fldt %c[size]+%c[zi](%[o])\n\t"
      "fldt %c[size]+%c[zr](%[o])\n\t"
      "fldt %c[zi](%[o])\n\t"
      "fldt %c[zr](%[o])\n\t"
      "1:\n\t" CARDIOID_PASS(0, 1, 2, "8", "ea") CARDIOID_PASS(2, 3, 4, "16", "eb")
          CARDIOID_PASS(4, 5, 6, "24", "ec")
      "add $1, %[n]\n\t"
      "mov %[ea], %[any]\n\t"
      "or %[eb], %[any]\n\t"
      "or %[ec], %[any]\n\t"
      "jnz 2f\n\t"
      "cmp %[run], %[n]\n\t"
      "jl 1b\n\t"
      // A comparison: none past the last pass, and back when a snapshot
      // is due.
      "cmp %[passes], %[n]\n\t"
      "jge 2f\n\t"
      "cmp %[snap], %[n]\n\t"
      "jge 2f\n\t"
      // Back when a z equals its snapshot: equal and ordered.
      "fldt %c[sr](%[o])\n\t"
      "fucomip %%st(1), %%st\n\t"
      "jp 3f\n\t"
      "je 2f\n\t"
      "3:\n\t"
      "fldt %c[size]+%c[sr](%[o])\n\t"
      "fucomip %%st(3), %%st\n\t"
      "jp 4f\n\t"
      "je 2f\n\t"
      "4:\n\t"
      "fldt 2*%c[size]+%c[sr](%[o])\n\t"
      "fucomip %%st(5), %%st\n\t"
      "jp 5f\n\t"
      "je 2f\n\t"
      "5:\n\t"
      // On to the next comparison, or the last pass.
      "add $16, %[run]\n\t"
      "cmp %[passes], %[run]\n\t"
      "cmovg %[passes], %[run]\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "fstpt %c[zr](%[o])\n\t"
      "fstpt %c[zi](%[o])\n\t"
      "fstpt %c[size]+%c[zr](%[o])\n\t"
      "fstpt %c[size]+%c[zi](%[o])\n\t"
      "fstpt 2*%c[size]+%c[zr](%[o])\n\t"
      "fstpt 2*%c[size]+%c[zi](%[o])\n\t"
      : [n] "+r"(n), [run] "+r"(run), [ea] "=&q"(a_escaped), [eb] "=&q"(b_escaped),
        [ec] "=&q"(c_escaped), [any] "=&q"(any)
      : [o] "r"(orbits.data()), [k] "r"(c.data()), [four] "m"(kFour), [passes] "r"(passes),
        [snap] "r"(snap), [zr] "i"(offsetof(Orbit, zr)), [zi] "i"(offsetof(Orbit, zi)),
        [sr] "i"(offsetof(Orbit, sr)), [size] "i"(sizeof(Orbit))
      : "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
  a_out = a_escaped != 0;
  b_out = b_escaped != 0;
  c_out = c_escaped != 0;
  return n;
}

#undef CARDIOID_PASS

// Steps the three orbits together until one of them is done or may repeat;
// clock counts the passes. PassThree comes back at a comparison only when z
// equals its snapshot as a number or a snapshot is due: the bits and the
// snapshots are seen to here.
inline void StepThree(Orbits& orbits, double cr, std::span<const double> rows, int& clock) {
  auto& [a, b, c] = orbits;
  // The real part and the three imaginary parts, in the order PassThree reads them.
  const std::array<double, 4> constants = {cr, rows[a.row], rows[b.row], rows[c.row]};
  const int passes = kStepLimit - std::max({a.k, b.k, c.k});  // until the first reaches the limit
  int n = 0;
  bool a_out;
  bool b_out;
  bool c_out;
  bool returned = false;
  for (;;) {
    const int run = std::min(passes, n + kCheckEvery - (clock + n) % kCheckEvery);
    // The passes made at the first snapshot due.
    const int snap =
        std::min({a.next_snapshot - a.k, b.next_snapshot - b.k, c.next_snapshot - c.k});
    n = PassThree(orbits, constants, n, run, passes, snap, a_out, b_out, c_out);
    if (a_out | b_out | c_out || n == passes) break;
    returned = Returned(a) || Returned(b) || Returned(c);
    if (returned) break;
    Snapshot(a, a.k + n);
    Snapshot(b, b.k + n);
    Snapshot(c, c.k + n);
  }
  clock += n;
  a.k += n;
  b.k += n;
  c.k += n;
  Settle(a, a_out, returned);
  Settle(b, b_out, returned);
  Settle(c, c_out, returned);
}

// Whether the orbit, its first pass made, escapes at the second: the test
// of that pass, |z|^2 formed as the pass forms it.
inline bool OutAtSecondPass(const Orbit& o) {
  const long double rr = o.zr * o.zr;
  const long double ii = o.zi * o.zi;
  return Escaped(rr + ii, 4);
}

// A finished orbit's place: the next row that needs the loop, or with none
// left a twin of another orbit, one still going if there is one. A row whose orbit escapes at its
// second pass gets its count, 2, here: a place in the loop for one pass would cost more than the
// pass. Such rows lie in runs down a column (|c| >= 2), so the test is a branch the processor
// predicts.
inline void Refill(Orbit& o, const Orbit& other, const Orbit& third, double cr,
                   std::span<const double> rows, std::span<int16_t> counts, std::size_t& next) {
  while (next < rows.size()) {
    const std::size_t row = next++;
    Start(o, row, cr, rows[row]);
    if (!OutAtSecondPass(o)) return;
    counts[row] = 2;
  }
  o = other.done ? third : other;
}

}  // namespace

void ComputeColumn(double x, std::span<const double> rows, std::span<int16_t> counts) {
  const std::size_t size = rows.size();
  if (size == 0) return;
  int clock = 0;
  Orbits orbits;
  auto& [a, b, c] = orbits;
  // With fewer than three rows the last row's orbit starts twice or thrice.
  const auto first = [&](std::size_t row) { return std::min(row, size - 1); };
  Start(a, 0, x, rows[0]);
  Start(b, first(1), x, rows[first(1)]);
  Start(c, first(2), x, rows[first(2)]);
  std::size_t next = std::min<std::size_t>(3, size);
  for (;;) {
    StepThree(orbits, x, rows, clock);
    if (a.done) counts[a.row] = static_cast<int16_t>(a.k);
    if (b.done) counts[b.row] = static_cast<int16_t>(b.k);
    if (c.done) counts[c.row] = static_cast<int16_t>(c.k);
    // A finished orbit hands its place to the next row at once. With no row
    // left it takes a twin of an orbit still going: a lone orbit would leave
    // the unit idle in its waits, so the twin costs next to nothing and keeps
    // one loop for every case, one row included. When all are done and no
    // row is left, the twins are done too.
    if (a.done) Refill(a, b, c, x, rows, counts, next);
    if (b.done) Refill(b, c, a, x, rows, counts, next);
    if (c.done) Refill(c, a, b, x, rows, counts, next);
    if (a.done && b.done && c.done) return;
  }
}

}  // namespace cardioid
