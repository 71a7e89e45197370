#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "deep/delta_types.h"
#include "deep/stop.h"

namespace cardioid::deep {

// The count of a pixel by the escape rule with `limit` in place of 255: n + 1
// for the first n with |z_n|^2 >= 4 when that is below the limit, else the
// limit. The count made continuous (n + 1 - log2 log2 |z_k| at the first k
// past the escape with |z_k| >= 2^16) lies within one of it, or a few dozen
// above where the orbit lingers near |z| = 2 after its escape (c near -2),
// and is kept as its difference from the count, `fraction`, which a float
// holds to a small fraction of a count at any count; 0 for a pixel that
// reaches the limit.
struct PixelCount {
  uint32_t count = 0;
  float fraction = 0;

  double Smooth() const { return count + static_cast<double>(fraction); }
};

// A count with the distance estimate of an escaped pixel in pixels,
// 2 |z| ln |z| / |dz/dc| / spacing at the pass that ends its smooth count,
// and the angle of z / (dz/dc) there: the direction in which its smooth
// count falls. Both 0 for a pixel that reaches the limit, which is in the
// set. Kept apart from PixelCount, so that pictures of counts alone take no
// more memory for them.
struct ShapedCount : PixelCount {
  float distance = 0;
  float direction = 0;
};

// A skip of BLA: z_{m+l} = a z_m + b dc, valid while |z_m|^2 < radius2.
template <class T>
struct BlaStep {
  Complex<T> a;
  Complex<T> b;
  T radius2;
};

// The table of bilinear approximations of an orbit: skips of 2^L passes for
// L from Delta<T>::kFirstLevel up, the one at level L starting at reference
// index 1 + k 2^L. Built from single steps (a = 2 Z_m, b = 1, valid while
// the dropped z^2 stays below the rounding of the kept terms) merged
// pairwise; a merged skip is valid where its first part is and the second
// part's radius still holds after the first. Building it takes 0.05 to 0.2
// microseconds an orbit entry; it gives up (Stopped) once `stop` is set.
template <class T>
class BlaTable {
 public:
  // `lingering`: skips are kept where the orbit is by |Z| = 2 too, for an
  // orbit whose users test the escapes they pass over (c = -2's, where
  // every Z is 2).
  BlaTable(const std::vector<Complex<T>>& orbit, T max_dc, const StopFlag* stop,
           bool lingering = false)
      : max_dc_(max_dc), lingering_(lingering) {
    // Each vector is made at its final size: growing one of hundreds of
    // megabytes would copy it at once, with no look at the stop. A level's
    // steps are stored as they were made, beside their radii, which only
    // the next level needs: at most one level's radii are held besides the
    // steps.
    Level level = FirstLevel(orbit, stop);
    while (!level.steps.empty()) {
      Level above;
      above.steps.reserve(level.steps.size() / 2);
      above.radii.reserve(level.steps.size() / 2);
      for (std::size_t k = 1; k < level.steps.size(); k += 2) {
        if (((k - 1) & kLook) == 0) CheckStop(stop);
        above.Add(Merge(level.At(k - 1), level.At(k)));
      }
      levels_.push_back(std::move(level.steps));
      level = std::move(above);
    }
  }

  // The longest skip from reference index m that holds for a difference of
  // |z|^2 = z2 and makes at most `most` passes; its passes in `passes`.
  const BlaStep<T>* Longest(std::size_t m, T z2, uint64_t most, uint64_t& passes) const {
    const BlaStep<T>* best = nullptr;
    if (m == 0) return best;
    const std::size_t k = m - 1;
    for (std::size_t li = 0; li < levels_.size(); ++li) {
      const int level = Delta<T>::kFirstLevel + static_cast<int>(li);
      const uint64_t length = uint64_t{1} << level;
      if ((k & (length - 1)) != 0 || length > most) break;
      const std::size_t index = k >> level;
      if (index >= levels_[li].size() || !(z2 < levels_[li][index].radius2)) break;
      best = &levels_[li][index];
      passes = length;
    }
    return best;
  }

  // Bytes held, for the memory bound.
  std::size_t Bytes() const {
    std::size_t entries = 0;
    for (const auto& level : levels_) entries += level.size();
    return entries * sizeof(BlaStep<T>);
  }

  // The skips of each level, the shortest first.
  const std::vector<std::vector<BlaStep<T>>>& Levels() const { return levels_; }

 private:
  struct Skip {
    Complex<T> a;
    Complex<T> b;
    T radius;
  };

  // The skips of one length: each as stored, and its radius.
  struct Level {
    std::vector<BlaStep<T>> steps;
    std::vector<T> radii;

    void Add(const Skip& skip) {
      steps.push_back({skip.a, skip.b, skip.radius * skip.radius});
      radii.push_back(skip.radius);
    }
    Skip At(std::size_t k) const { return {steps[k].a, steps[k].b, radii[k]}; }
  };

  // The stop is looked at every 2^12 orbit entries read and skips merged: a
  // millisecond apart at most.
  static constexpr std::size_t kLook = (std::size_t{1} << 12) - 1;

  Skip Single(const Complex<T>& z) const {
    const Complex<T> a{z.re + z.re, z.im + z.im};
    const T size = Delta<T>::Sqrt(Norm(a));
    T radius = Delta<T>::kEpsilon * size - max_dc_ / size;
    // Where the reference is about to escape, a skip would pass over the
    // pixel's own escape test.
    if (!lingering_ && !(Norm(z) < T(3.999))) radius = T(0);
    if (!(T(0) < radius)) radius = T(0);
    return {a, Complex<T>{T(1), T(0)}, radius};
  }

  Skip Merge(const Skip& x, const Skip& y) const {
    const T ax = Delta<T>::Sqrt(Norm(x.a));
    const T bx = Delta<T>::Sqrt(Norm(x.b));
    T radius = (y.radius - bx * max_dc_) / ax;
    if (x.radius < radius) radius = x.radius;
    if (!(T(0) < radius)) radius = T(0);
    return {y.a * x.a, y.a * x.b + y.b, radius};
  }

  // The skips of the shortest kept length, each merged from single steps;
  // the last ends at the last Z of the orbit at most.
  Level FirstLevel(const std::vector<Complex<T>>& orbit, const StopFlag* stop) const {
    Level level;
    const std::size_t length = std::size_t{1} << Delta<T>::kFirstLevel;
    level.steps.reserve(orbit.size() / length);
    level.radii.reserve(orbit.size() / length);
    for (std::size_t first = 1; first + length < orbit.size(); first += length) {
      if (((first - 1) & kLook) == 0) CheckStop(stop);
      Skip skip = Single(orbit[first]);
      for (std::size_t m = first + 1; m < first + length; ++m) skip = Merge(skip, Single(orbit[m]));
      level.Add(skip);
    }
    return level;
  }

  T max_dc_;
  bool lingering_;
  std::vector<std::vector<BlaStep<T>>> levels_;
};

// The passes after the escape that doubles follow. Beyond them the orbit
// lingers near |z| = 2 (c near -2), each pass multiplying the rounding of c
// and z by about 4, so that only more precision tells the smooth count.
inline constexpr int kSmoothPasses = 8;

// The continuous count less the count of a pixel whose orbit escaped with
// z = w: a few passes more in double with the pixel's c, until |z| >= 2^16.
// NaN where that takes more than kSmoothPasses.
inline double SmoothFraction(double wr, double wi, double cr, double ci) {
  constexpr double kRadius2 = 0x1p32;
  int passes = 0;
  for (; wr * wr + wi * wi < kRadius2; ++passes) {
    if (passes == kSmoothPasses) return NAN;
    const double real = wr * wr - wi * wi + cr;
    wi = 2 * wr * wi + ci;
    wr = real;
  }
  return passes - std::log2(0.5 * std::log2(wr * wr + wi * wi));
}

// The distance estimate and direction of ShapedCount of a pixel whose orbit
// escaped at w, with dz/dc times the pixel spacing `step` at d: the passes
// of SmoothFraction again, each also taking d <- 2 z d + step. NaN where
// SmoothFraction is.
struct EscapeShape {
  double distance;
  double direction;
};
inline EscapeShape ShapeAfterEscape(double wr, double wi, double dr, double di, double step,
                                    double cr, double ci) {
  constexpr double kRadius2 = 0x1p32;
  for (int passes = 0; wr * wr + wi * wi < kRadius2; ++passes) {
    if (passes == kSmoothPasses) return {NAN, NAN};
    const double d_real = 2 * (wr * dr - wi * di) + step;
    di = 2 * (wr * di + wi * dr);
    dr = d_real;
    const double real = wr * wr - wi * wi + cr;
    wi = 2 * wr * wi + ci;
    wr = real;
  }
  const double norm = wr * wr + wi * wi;
  return {std::sqrt(norm) * std::log(norm) / std::hypot(dr, di),
          std::atan2(wi, wr) - std::atan2(di, dr)};
}

// The pixels of a picture about a reference orbit: the orbit Z_0 ... and
// each pixel's difference dc from its centre. A pixel iterates z, its
// orbit's difference from the reference's, z <- 2 Z_m z + z^2 + dc, and is
// rebased (z <- Z_m + z, m <- 0) when its own orbit comes closer to 0 than
// z or the reference ends, so that z never holds more than the orbit does.
// Runs of passes are skipped through the BLA table where it holds.
template <class T>
class Perturbation {
 public:
  // `orbit` Z_0 ... as ComputeOrbit keeps it, rounded to T, or, `exact`,
  // c = -2's orbit 0, -2, 2, 2, ..., which T holds as it is; `max_dc` the
  // largest |dc| of the picture. Gives up (Stopped) once `stop` is set.
  Perturbation(std::vector<Complex<T>> orbit, T max_dc, const StopFlag* stop, bool exact = false)
      : orbit_(std::move(orbit)), exact_(exact), bla_(orbit_, max_dc, stop, exact) {}

  // The count of the pixel dc; `c` is its c as doubles, for the smooth count.
  // A count of 0: the pixel's rounding may have decided its count, which
  // more precision must tell. A pixel may make up to `limit` passes: it
  // gives up (Stopped) once `stop` is set, looking every 2^12 skips or
  // passes, some microseconds apart.
  PixelCount Count(const Complex<T>& dc, uint32_t limit, double cr, double ci,
                   const StopFlag* stop = nullptr) const {
    Lane lane{dc, {}};
    for (uint32_t steps = 1; !Advance(lane, limit); ++steps) {
      if ((steps & kLook) == 0) CheckStop(stop);
    }
    return Finish(lane.unsure, lane.n, lane.z, limit, cr, ci);
  }

  // The count of the pixel dc as Count gives it, with its distance estimate
  // and direction (NaN where its fraction is). Beside z it carries
  // d = (dz/dc) `step`, the derivative of its whole orbit Z + z by its c in
  // units of the pixel spacing: a pass maps it by d <- 2 w d + step (w the
  // whole orbit before the pass), a skip z <- a z + b dc by d <- a d + b step
  // (the terms a skip drops are as small beside d's as beside z's), and
  // rebasing, which leaves w as it is, leaves it too. In pixel units d
  // starts at the spacing, which the type of dc holds, and ends at an
  // escape near 2 |z| ln |z| over the distance in pixels: where dz/dc itself
  // would pass the range of a double below about 1e-300, d stays near 1.
  ShapedCount CountWithDistance(const Complex<T>& dc, uint32_t limit, double cr, double ci, T step,
                                const StopFlag* stop = nullptr) const {
    Lane lane{dc, {}};
    Complex<T> d{};
    for (uint32_t steps = 1;; ++steps) {
      const Complex<T> w = orbit_[lane.m] + lane.z;
      const uint64_t before = lane.n;
      if (Advance(lane, limit)) break;
      d = Derived(d, w, lane.m, lane.n - before, step);
      if ((steps & kLook) == 0) CheckStop(stop);
    }
    return Shaped(lane.unsure, lane.n, lane.z, d, limit, cr, ci, step);
  }

  // The count of a pixel that ended unsure, or after n passes at w with d
  // as CountWithDistance carries it, with its distance and direction.
  static ShapedCount Shaped(bool unsure, uint64_t n, const Complex<T>& w, const Complex<T>& d,
                            uint32_t limit, double cr, double ci, T step) {
    ShapedCount count{Finish(unsure, n, w, limit, cr, ci)};
    if (count.count == 0 || count.count >= limit) return count;
    const EscapeShape shape = ShapeAfterEscape(Delta<T>::ToDouble(w.re), Delta<T>::ToDouble(w.im),
                                               Delta<T>::ToDouble(d.re), Delta<T>::ToDouble(d.im),
                                               Delta<T>::ToDouble(step), cr, ci);
    count.distance = static_cast<float>(shape.distance);
    count.direction = static_cast<float>(shape.direction);
    return count;
  }

  // The count of a pixel that ended unsure, or after n passes at w.
  static PixelCount Finish(bool unsure, uint64_t n, const Complex<T>& w, uint32_t limit, double cr,
                           double ci) {
    if (unsure) return {0, 0};
    if (n + 1 >= limit) return {limit, 0};
    return {static_cast<uint32_t>(n + 1),
            static_cast<float>(
                SmoothFraction(Delta<T>::ToDouble(w.re), Delta<T>::ToDouble(w.im), cr, ci))};
  }

  // What a pass's sum with dc rounds by beyond 3 eps `grown` (grown >=
  // |z| sqrt(|Z|^2 + |z|^2), which bounds the product it adds to dc by
  // sqrt(5) grown): it errs by eps |z'| <= eps (sqrt(5) grown + |dc|), so
  // by DcRounding, kept with the pixel, and, rounding to nearest, by no
  // more than the product's size, so that a pass from z = 0 adds nothing.
  static T SumRounding(const T& dc_rounding, const T& grown) {
    const T product = T(3) * grown;
    return dc_rounding < product ? dc_rounding : product;
  }
  static T DcRounding(const Complex<T>& dc) {
    return T(Delta<T>::kEpsilon) * (Size(dc.re) + Size(dc.im));
  }

  // |x| by the same operations in every type and in the lane kernel.
  // The sign bit cleared where T has one (a branch-free |x|; a 0 of either
  // sign adds as the other).
  static T Size(const T& x) {
    if constexpr (std::is_floating_point_v<T>) {
      return std::fabs(x);
    } else {
      return x < T(0) ? T(0) - x : x;
    }
  }

  // The continuous count's fraction of the pixel dc that escapes after
  // `count` passes, followed past its escape in differences from the orbit,
  // which must go on there: near c = -2 the escaped orbit lingers by |z| = 2
  // for more passes than doubles of z can follow, while its difference from
  // an orbit that stays at 2 keeps every digit. NaN where the orbit ends
  // first, or the pixel's count is not `count`.
  double FractionPastEscape(const Complex<T>& dc, uint32_t limit, uint32_t count,
                            const StopFlag* stop) const {
    Lane lane{dc, {}};
    Lane last = lane;
    for (uint32_t steps = 1; !Advance(lane, limit); ++steps) {
      if ((steps & kLook) == 0) CheckStop(stop);
      last = lane;
    }
    // `last` is the pixel before its escape test: w = Z_m + z.
    if (lane.unsure || lane.n + 1 != count) return NAN;
    // Past the escape no test is passed over, so that every skip that holds
    // is taken.
    constexpr double kRadius2 = 0x1p32;
    Complex<T> z = last.z;
    std::size_t m = last.m;
    uint64_t passes = 0;
    for (uint32_t steps = 1;; ++steps) {
      if ((steps & kLook) == 0) CheckStop(stop);
      const Complex<T>& zm = orbit_[m];
      const double size = Delta<T>::ToDouble(Norm(zm + z));
      if (!(size < kRadius2)) return static_cast<double>(passes) - std::log2(0.5 * std::log2(size));
      if (m + 1 == orbit_.size()) return NAN;
      uint64_t skipped = 0;
      if (const BlaStep<T>* skip = bla_.Longest(m, Norm(z), orbit_.size() - 1 - m, skipped)) {
        z = skip->a * z + skip->b * dc;
      } else {
        z = (Complex<T>{zm.re + zm.re, zm.im + zm.im} + z) * z + dc;
        skipped = 1;
      }
      m += skipped;
      passes += skipped;
    }
  }

  std::size_t Bytes() const { return orbit_.size() * sizeof(Complex<T>) + bla_.Bytes(); }
  const std::vector<Complex<T>>& Orbit() const { return orbit_; }
  bool Exact() const { return exact_; }
  const BlaTable<T>& Bla() const { return bla_; }

 private:
  // One pixel on its way: its dc, z, reference index m and passes n, and a
  // bound on how far rounding has moved its orbit from the exact one.
  struct Lane {
    Complex<T> dc;
    Complex<T> z;
    std::size_t m = 0;
    uint64_t n = 0;
    T error{};
    bool unsure = false;
    T dc_rounding = DcRounding(dc);
  };

  // One skip or pass of the pixel; true once its count is known (it has
  // escaped, or made limit - 1 passes, or its rounding may have decided an
  // escape test), when z is left as its orbit's Z_m + z.
  //
  // The bound. With u = eps the unit roundoff, R_m the exact reference, of
  // which Z_m is the rounding (|R_m - Z_m| <= u |Z_m|; none in an exact
  // orbit), and z* the exact orbit's difference from R_m, `error` bounds
  // |z* - z|. Left out are terms of order u error and u^2 (the bound's own
  // rounding, and |R + z| for the |w| it is computed from): they move the
  // bound by a relative few u a pass. Where |z| stands beside |Z|, it is
  // taken as |z_re| + |z_im| >= |z|, which holds where |z|^2 falls below the
  // normal range of T (in double, |z| < 2^-511) and |z| does not.
  // - An escape test. The computed w = Z_m + z rounds each part once, by
  //   u |w|; its |w|^2 rounds twice, by u |w| after the square root, which
  //   rounds by u |w| more. So `length` is within error + u |Z_m| + 3 u |w|
  //   of the exact |R_m + z*|, which `bound`, error + 2 u |Z_m| +
  //   4 u length, covers. Where it is below the margin ||w| - 2| (exact by
  //   Sterbenz for |w| in [1, 4]), the exact orbit is on the computed side
  //   of 2; where not, an exact orbit tells it by ExactEscape, and otherwise
  //   the pixel is handed back unsure, to be counted in more precision.
  // - A rebase, z <- w about R_0 = Z_0 = 0, errs by the test's bound: the
  //   error, R_m's rounding and w's.
  // - A pass. With d = z* - z, the exact pass is
  //     (2 R + z*) z* + dc = (2 Z + z) z + dc + 2 (R - Z) z + (2 (R + z) + d) d,
  //   so it maps the error e to (2 |w| + e) e, and adds 2 u |Z| |z| for R's
  //   rounding and the computed pass's own: a = 2 Z + z rounds by u |a|, the
  //   four products of a z by sqrt(2) u |a| |z| in all, their sums by
  //   u |a| |z|, and the sum with dc by 3 u |z| sqrt(|Z|^2 + |z|^2) and
  //   what SumRounding gives. With |a| <= 2 |Z| + |z| the rest is
  //   u |z| (8.83 |Z| + 3.42 |z|), below 10 u |z| sqrt(|Z|^2 + |z|^2)
  //   (Cauchy-Schwarz: 8.83^2 + 3.42^2 < 9.5^2): 13 u |z| sqrt(|Z|^2 +
  //   |z|^2) in all, and SumRounding.
  // - A skip maps the error by |a| and adds what the skip drops, at most
  //   4 u |z'| a pass.
  //
  // The lane kernel (lane_kernel.h) makes the same operations in the same
  // order for double: a change here is one there.
  [[gnu::always_inline]] bool Advance(Lane& p, uint32_t limit) const {
    const auto kEps = Delta<T>::kEpsilon;
    const Complex<T>& zm = orbit_[p.m];
    const Complex<T> w = zm + p.z;
    const T size = Norm(w);
    const T length = Delta<T>::Sqrt(size);
    const T bound =
        p.error + (exact_ ? T(0) : T(2 * kEps) * Delta<T>::Sqrt(Norm(zm))) + T(4 * kEps) * length;
    const T margin = length < T(2) ? T(2) - length : length - T(2);
    bool escaped = !(size < T(4));
    if (!(bound < margin)) {
      const std::optional<bool> told = exact_ ? ExactEscape(zm, p.z, p.error) : std::nullopt;
      if (!told) {
        p.unsure = p.n + 1 < limit;
        return true;
      }
      escaped = *told;
    }
    if (p.n + 1 >= limit || escaped) {
      p.z = w;
      return true;
    }
    if (size < Norm(p.z) || p.m == orbit_.size() - 1) {
      p.z = w;
      p.m = 0;
      p.error = bound;
    }
    uint64_t passes = 0;
    const T norm_z = Norm(p.z);
    if (const BlaStep<T>* skip = bla_.Longest(p.m, norm_z, limit - 1 - p.n, passes);
        skip != nullptr && (!exact_ || LingersThrough(*skip, passes, p))) {
      p.z = skip->a * p.z + skip->b * p.dc;
      p.error = Delta<T>::Sqrt(Norm(skip->a)) * p.error +
                T(4 * kEps) * T(static_cast<double>(passes)) * (Size(p.z.re) + Size(p.z.im));
      p.m += passes;
      p.n += passes;
      return false;
    }
    const Complex<T>& base = orbit_[p.m];
    const Complex<T> twice{base.re + base.re, base.im + base.im};
    const T grown = (Size(p.z.re) + Size(p.z.im)) * Delta<T>::Sqrt(Norm(base) + norm_z);
    p.error = ((T(2) * length + p.error) * p.error + T(13 * kEps) * grown) +
              SumRounding(p.dc_rounding, grown);
    p.z = (twice + p.z) * p.z + p.dc;
    ++p.m;
    ++p.n;
    return false;
  }

  // d after Advance made `passes` passes from the whole orbit w, ending at
  // reference index m: one pass, or the skip of that length that ends at m.
  // The lane kernel makes the same operations in the same order for double.
  Complex<T> Derived(const Complex<T>& d, const Complex<T>& w, std::size_t m, uint64_t passes,
                     T step) const {
    if (passes == 1) {
      const Complex<T> twice{w.re + w.re, w.im + w.im};
      return twice * d + Complex<T>{step, T(0)};
    }
    const int level = std::countr_zero(passes);
    const std::size_t first = m - passes;
    const BlaStep<T>& skip = bla_.Levels()[level - Delta<T>::kFirstLevel][(first - 1) >> level];
    return skip.a * d + Complex<T>{skip.b.re * step, skip.b.im * step};
  }

  // Whether w = Z + z* escapes, z* the exact difference with |z* - z| <= e,
  // where the orbit is exact; none where rounding may decide it. The test
  // |w|^2 >= 4 is made relative to the orbit, as the sign of
  //   q(z) = K + 2 Re(conj(Z) z) + |z|^2,  K = |Z|^2 - 4,
  // which keeps z's digits where |w| is 2 to far below eps (near c = -2,
  // Z = 2 and z is tiny). An exact orbit's Z are integers (c = -2's 0, -2,
  // 2, ...), so that K is computed exactly. Then:
  // - |q(z*) - q(z)| = |2 Re(conj(Z + z) d) + |d|^2| <= (2 s + e) e, with
  //   d = z* - z and s = |Zr| + |Zi| + |zr| + |zi| >= |Z + z| (no square
  //   root: this test is made every pass while an orbit lingers by 2);
  // - the computed q is q(z) to within 5 eps t, t the sum of the sizes of
  //   its terms K, 2 Zr zr, 2 Zi zi, zr^2, zi^2: each passes through at most
  //   4 roundings, and gamma_4 < 5 eps (t as computed is t (1 - eps)^4 at
  //   least, which the next point covers); roundings into the subnormal
  //   range err by half the least subnormal at most, which the 64 of them
  //   added cover for q's and r's operations;
  // - r, the sum of both, is computed from positive terms through at most
  //   10 roundings, so it is r (1 - eps)^10 at least, and r (1 + 2^-32)
  //   exceeds the true one.
  // So where |q| exceeds it, q(z*) has q's sign and is not 0: the pixel
  // escapes exactly where q > 0.
  static std::optional<bool> ExactEscape(const Complex<T>& zm, const Complex<T>& z, T e) {
    const auto kEps = Delta<T>::kEpsilon;
    const T k = Norm(zm) - T(4);
    const T norm_z = Norm(z);
    const T cross = zm.re * z.re + zm.im * z.im;
    const T q = (k + (cross + cross)) + norm_z;
    const auto size = [](const T& x) { return x < T(0) ? T(0) - x : x; };
    const T s = (size(zm.re) + size(zm.im)) + (size(z.re) + size(z.im));
    const T t = (size(k) + T(2) * (size(zm.re * z.re) + size(zm.im * z.im))) + norm_z;
    const T r = ((T(2) * s + e) * e + T(5 * kEps) * t) * T(1 + 0x1p-32) + kLeast;
    if (!(r < size(q))) return std::nullopt;
    return T(0) < q;
  }

  // 64 of the least subnormal, for the roundings into that range; none in a
  // type that has none.
  static inline const T kLeast = [] {
    if constexpr (std::is_floating_point_v<T>) {
      return T(64) * std::numeric_limits<T>::denorm_min();
    } else {
      return T(0);
    }
  }();

  // Whether a skip of c = -2's orbit from p passes over no escape. The skip
  // starts at m >= 2, where every Z is 2 and every pass z <- 4 z + z^2 + dc,
  // so that its sub-steps z_j, j = m + i, are 4^i u_j, u_j = z + t D (t =
  // 1 - 4^-i, D = dc / 3) up to what it drops, d_j, at most 4 eps i |z_j|
  // (the skip's own bound), and z's error, 4^i e at most. The skip holds
  // (|z_j| below the single pass's radius, under 4 eps) and |a| e = 4^L e
  // <= 4 eps, L its passes, so that |z_j| < 8.1 eps and the test's
  // q_j = 4 Re z_j + |z_j|^2 = 4^(i+1) (Re u + |z_j| |u| / 4) is negative
  // where Re u + 4 eps |u| < 0 for the exact u. That is convex in t, so
  // largest at t = 0 or 1; with M = |zr| + |zi| + |Dr| + |Di| + e >= |u|,
  // and d_j, e and D's rounding moving u by e + (4 L + 1) eps M at most, it
  // is below max(Re z, Re z + Re D) + 2 e + 16 L eps M, which the test
  // bounds by twice its last term (the rounding of its own sum included).
  static bool LingersThrough(const BlaStep<T>& skip, uint64_t passes, const Lane& p) {
    const auto kEps = Delta<T>::kEpsilon;
    if (p.m < 2) return false;
    const auto size = [](const T& x) { return x < T(0) ? T(0) - x : x; };
    const T third_re = p.dc.re / T(3);
    const T third_im = p.dc.im / T(3);
    if (!((size(skip.a.re) + size(skip.a.im)) * p.error < T(4 * kEps))) return false;
    const T high = third_re < T(0) ? p.z.re : p.z.re + third_re;
    const T most = ((size(p.z.re) + size(p.z.im)) + (size(third_re) + size(third_im))) + p.error;
    return (high + T(2) * p.error) + T(32 * kEps) * T(static_cast<double>(passes)) * most < T(0);
  }

  static constexpr uint32_t kLook = (uint32_t{1} << 12) - 1;

  std::vector<Complex<T>> orbit_;
  bool exact_;
  BlaTable<T> bla_;
};

}  // namespace cardioid::deep
