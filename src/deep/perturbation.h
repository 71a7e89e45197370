#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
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
  BlaTable(const std::vector<Complex<T>>& orbit, T max_dc, const StopFlag* stop) : max_dc_(max_dc) {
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
    if (!(Norm(z) < T(3.999))) radius = T(0);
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
  // `orbit` Z_0 ... as ComputeOrbit keeps it, rounded to T; `max_dc` the
  // largest |dc| of the picture. Gives up (Stopped) once `stop` is set.
  Perturbation(std::vector<Complex<T>> orbit, T max_dc, const StopFlag* stop)
      : orbit_(std::move(orbit)), bla_(orbit_, max_dc, stop) {}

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
    ShapedCount count{Finish(lane.unsure, lane.n, lane.z, limit, cr, ci)};
    if (count.count == 0 || count.count >= limit) return count;
    const EscapeShape shape = ShapeAfterEscape(
        Delta<T>::ToDouble(lane.z.re), Delta<T>::ToDouble(lane.z.im), Delta<T>::ToDouble(d.re),
        Delta<T>::ToDouble(d.im), Delta<T>::ToDouble(step), cr, ci);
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

  std::size_t Bytes() const { return orbit_.size() * sizeof(Complex<T>) + bla_.Bytes(); }
  const std::vector<Complex<T>>& Orbit() const { return orbit_; }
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
  };

  // One skip or pass of the pixel; true once its count is known (it has
  // escaped, or made limit - 1 passes, or its rounding may have decided an
  // escape test), when z is left as its orbit's Z_m + z.
  //
  // The bound. The orbit w = Z + z is off from the exact one by at most
  // `error`, plus the rounding of Z_m to the hardware type (eps |Z_m|) where
  // it is read. A pass maps an error e of z to (2 w + e) e and adds its own
  // rounding, a few eps |z| (|Z| + |z|); a skip maps it by |a| and adds what
  // the skip drops, at most eps |z| a pass. An escape test compares |w| with
  // 2, so it is sure while the bound is below ||w| - 2|; once it is not, the
  // pixel is handed back unsure, to be counted in more precision.
  //
  // The lane kernel (lane_kernel.h) makes the same operations in the same
  // order for double: a change here is one there.
  [[gnu::always_inline]] bool Advance(Lane& p, uint32_t limit) const {
    const auto kEps = Delta<T>::kEpsilon;
    const Complex<T>& zm = orbit_[p.m];
    const Complex<T> w = zm + p.z;
    const T size = Norm(w);
    const T norm_zm = Norm(zm);
    const T length = Delta<T>::Sqrt(size);
    const T bound = p.error + T(2 * kEps) * Delta<T>::Sqrt(norm_zm);
    const T margin = length < T(2) ? T(2) - length : length - T(2);
    if (!(bound < margin)) {
      p.unsure = p.n + 1 < limit;
      return true;
    }
    if (p.n + 1 >= limit || !(size < T(4))) {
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
    if (const BlaStep<T>* skip = bla_.Longest(p.m, norm_z, limit - 1 - p.n, passes)) {
      p.z = skip->a * p.z + skip->b * p.dc;
      p.error = Delta<T>::Sqrt(Norm(skip->a)) * p.error +
                T(4 * kEps) * T(static_cast<double>(passes)) * Delta<T>::Sqrt(Norm(p.z));
      p.m += passes;
      p.n += passes;
      return false;
    }
    const Complex<T>& base = orbit_[p.m];
    const Complex<T> twice{base.re + base.re, base.im + base.im};
    p.error = (T(2) * length + p.error) * p.error +
              T(8 * kEps) * Delta<T>::Sqrt(norm_z * (Norm(base) + norm_z));
    p.z = (twice + p.z) * p.z + p.dc;
    ++p.m;
    ++p.n;
    return false;
  }

  // d after Advance made `passes` passes from the whole orbit w, ending at
  // reference index m: one pass, or the skip of that length that ends at m.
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

  static constexpr uint32_t kLook = (uint32_t{1} << 12) - 1;

  std::vector<Complex<T>> orbit_;
  BlaTable<T> bla_;
};

}  // namespace cardioid::deep
