#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "deep/delta_types.h"
#include "deep/float_exp.h"
#include "deep/perturbation.h"
#include "deep/stop.h"

namespace cardioid::deep {

// Perturbation as Perturbation<T> makes it, for differences far below the
// doubles' range about an orbit that doubles hold: a pixel keeps its z and
// dc as doubles scaled by a power of two of its own, z = 2^s z',
// dc = 2^s dc', so that a pass is double arithmetic,
//   z' <- (2 Z_m + 2^s z') z' + dc',
// in which the term z^2 / 2^s is below the doubles, and so 0, while |z| is.
// The scale is chosen afresh only when |z'| leaves [2^-64, 2^64] (or
// after a skip or a rebase): s is the exponent of the larger of |z| and
// |dc|, so that |z'| and |dc'| are at most 1 after it. The BLA table is
// FloatExp, built from the same orbit: its coefficients reach far beyond
// the doubles (b up to about 1 / |dc|), so a skip takes each as a double
// and an exponent. Rebases, and the passes at the few Z that come closer to
// 0 than 2^-320 in both parts (near a minibrot's nucleus), which doubles do
// not hold, are made in FloatExp; those Z are kept apart, and NaN in the
// orbit of doubles marks them.
class ScaledPerturbation {
 public:
  // `orbit` Z_0 ... as ComputeOrbit keeps it, rounded to FloatExp; `max_dc`
  // the largest |dc| of the picture. Gives up (Stopped) once `stop` is set.
  ScaledPerturbation(std::vector<Complex<FloatExp>> orbit, FloatExp max_dc, const StopFlag* stop)
      : orbit_(Doubles(orbit)),
        rounding_(Rounding(orbit_)),
        wide_(WideEntries(orbit)),
        bla_(orbit, max_dc, stop) {}

  // The count of the pixel dc, as Perturbation<T>::Count gives it.
  PixelCount Count(const Complex<FloatExp>& dc, uint32_t limit, double cr, double ci,
                   const StopFlag* stop = nullptr) const {
    Lane lane = Started(dc);
    for (uint32_t steps = 1; !Advance(lane, limit); ++steps) {
      if ((steps & kLook) == 0) CheckStop(stop);
    }
    return Perturbation<double>::Finish(lane.unsure, lane.n, lane.z, limit, cr, ci);
  }

  // The count of the pixel dc as Count gives it, with its distance estimate
  // and direction as Perturbation<T>::CountWithDistance gives them (read its
  // comment): d = (dz/dc) `step` beside the lane, mapped after each Advance
  // by the pass or skip it made. Advance itself is Count's, so that counts
  // and fractions are Count's bit for bit.
  ShapedCount CountWithDistance(const Complex<FloatExp>& dc, uint32_t limit, double cr, double ci,
                                const FloatExp& step, const StopFlag* stop = nullptr) const {
    Lane lane = Started(dc);
    Derivative d = Derivative::Started(step);
    for (uint32_t steps = 1;; ++steps) {
      const std::size_t m = lane.m;
      const Complex<double> z = lane.z;
      const int64_t s = lane.s;
      const double k = lane.k;
      const uint64_t before = lane.n;
      if (Advance(lane, limit)) break;
      const uint64_t passes = lane.n - before;
      if (passes == 1) {
        Pass(d, m, z, s, k);
      } else if (passes != 0) {
        SkipDerivative(d, lane.m, passes);
      }
      if ((steps & kLook) == 0) CheckStop(stop);
    }
    const Complex<double> dz{FloatExp(d.d.re, d.t).ToDouble(), FloatExp(d.d.im, d.t).ToDouble()};
    return Perturbation<double>::Shaped(lane.unsure, lane.n, lane.z, dz, limit, cr, ci,
                                        step.ToDouble());
  }

  std::size_t Bytes() const {
    return orbit_.size() * (sizeof(Complex<double>) + sizeof(double)) +
           wide_.size() * sizeof(WideEntry) + bla_.Bytes();
  }
  // The orbit as the passes read it, which the constructor takes back.
  std::vector<Complex<FloatExp>> Orbit() const {
    std::vector<Complex<FloatExp>> orbit;
    orbit.reserve(orbit_.size());
    for (const Complex<double>& z : orbit_) orbit.push_back({FloatExp(z.re), FloatExp(z.im)});
    for (const WideEntry& entry : wide_) orbit[entry.m] = entry.z;
    return orbit;
  }
  const BlaTable<FloatExp>& Bla() const { return bla_; }

 private:
  // One pixel on its way: z' and dc' at scale s (2^s as the double k, which
  // is 0 below the normal doubles), the bound on z's rounding in the same
  // units, its reference index and passes; and its dc as given, as FloatExp
  // and as dcm 2^lowest with its larger part's mantissa in [0.5, 1), which
  // each new scale rounds afresh; lowest is the lowest scale.
  struct Lane {
    Complex<double> z;
    Complex<double> dc;
    double dc_rounding = 0;  // Perturbation<double>::DcRounding of dc
    double error = 0;
    int64_t s = 0;
    double k = 1;
    std::size_t m = 0;
    uint64_t n = 0;
    bool unsure = false;
    Complex<FloatExp> dc_exact;
    Complex<double> dcm;
    int64_t lowest = 0;
  };

  static constexpr double kEps = Delta<double>::kEpsilon;
  // What a pass's doubles may lose below their range, in units of 2^s,
  // times 1 + |z'|^2; and the same in the units of w for its escape test.
  static constexpr double kFlush = 0x1p-900;
  static constexpr double kHigh = 0x1p128;  // |z'|^2 beyond which the scale is raised
  static constexpr double kLow = 0x1p-128;  // and below which it is lowered, above |dc|
  // Below this scale |z| < 2^-336, too small for a rebase (HeldByDoubles).
  static constexpr int64_t kRebaseScale = -400;
  static constexpr uint32_t kLook = (uint32_t{1} << 12) - 1;

  // x 2^k, as ldexp makes it, but 0 where that is below the normal doubles
  // and |x| < 2^100: at most 2^-922, which kFlush bounds.
  static double Scale(double x, int64_t k) {
    if (k >= -1022 && k <= 1023) return x * Pow2(k);
    if (k < -1022 && std::fabs(x) < 0x1p100) return 0;
    return std::ldexp(x, static_cast<int>(std::clamp<int64_t>(k, -4000, 4000)));
  }

  // x as doubles m times 2^e, e the exponent of its larger part (m = 0 and
  // e very low for x = 0); a part below the other by more than the doubles'
  // range is 0.
  static Complex<double> Mantissas(const Complex<FloatExp>& x, int64_t& e) {
    constexpr int64_t kNone = INT64_MIN / 4;
    e = std::max(x.re.m == 0 ? kNone : x.re.e, x.im.m == 0 ? kNone : x.im.e);
    const auto part = [e](const FloatExp& y) { return y.m == 0 ? 0.0 : y.m * Pow2(y.e - e); };
    return {part(x.re), part(x.im)};
  }

  // A pixel's d = dz/dc times the spacing, as d' 2^t with a scale of its
  // own: d is not bound to z (near a nucleus |z| falls far below |d|), so
  // that sharing z's scale could take d' beyond the doubles. The scale is
  // chosen afresh when |d'| leaves [2^-64, 2^64], as z's is. `step` is the
  // spacing as a FloatExp and as step' = step / 2^t, 0 where that is below
  // the normal doubles: then |d'| >= 2^-64, and a pass made in doubles has
  // |2 w d'| >= 2^-464 (below, the pass is made in FloatExp), so that step'
  // is below its rounding.
  struct Derivative {
    Complex<double> d;
    int64_t t = 0;
    FloatExp step;
    double step_scaled = 0;

    static Derivative Started(const FloatExp& step) {
      Derivative d;
      d.step = step;
      d.t = step.e;
      d.step_scaled = step.m;
      return d;
    }
  };

  // d at the scale of its larger part; 0 keeps the scale it has.
  static void SetDerivative(Derivative& d, const Complex<FloatExp>& value) {
    int64_t e = 0;
    const Complex<double> m = Mantissas(value, e);
    if (m.re == 0 && m.im == 0) {
      d.d = {};
      return;
    }
    d.d = m;
    d.t = e;
    d.step_scaled = Scale(d.step.m, d.step.e - e);
  }

  // d <- 2 w d + step for the pass Advance made from index m and z' at
  // scale s (2^s as k), w its whole orbit Z_m + z. In doubles where
  // |w| >= 2^-400, which the orbit's doubles hold to within their rounding
  // (z where k = 0 is below 2^-958); else in FloatExp (WidePass).
  [[gnu::always_inline]] void Pass(Derivative& d, std::size_t m, const Complex<double>& z,
                                   int64_t s, double k) const {
    const Complex<double>& zm = orbit_[m];
    const Complex<double> w{zm.re + z.re * k, zm.im + z.im * k};
    if (!(Norm(w) >= 0x1p-800)) return WidePass(d, m, z, s);
    const Complex<double> twice{w.re + w.re, w.im + w.im};
    d.d = twice * d.d + Complex<double>{d.step_scaled, 0};
    const double size = Norm(d.d);
    if (!(size < kHigh) || (size < kLow && size != 0)) Renormalise(d);
  }

  // The pass in FloatExp, at a Z the doubles do not hold or where z and Z
  // nearly cancel (the first pass, and the first after a rebase).
  void WidePass(Derivative& d, std::size_t m, const Complex<double>& z, int64_t s) const {
    using F = FloatExp;
    const Complex<double>& zm = orbit_[m];
    const Complex<F> w = (std::isnan(zm.re) ? WideZ(m) : Complex<F>{F(zm.re), F(zm.im)}) + Up(z, s);
    const Complex<F> twice{w.re + w.re, w.im + w.im};
    SetDerivative(d, twice * Up(d.d, d.t) + Complex<F>{d.step, F(0)});
  }

  // d <- a d + b step for the skip of `passes` that ended at index m, the
  // table's skip of that length from m - passes, in doubles as Skip makes
  // z's: a d as am d' 2^(ea + t) and b step as bm step 2^eb, summed at the
  // larger exponent (b step's where d is 0), a term dropped only where it is
  // below the normal doubles there, far below the rounding of the other.
  // A sum of 0 keeps d's scale, which step' is at.
  void SkipDerivative(Derivative& d, std::size_t m, uint64_t passes) const {
    const int level = std::countr_zero(passes);
    const std::size_t first = m - passes;
    const BlaStep<FloatExp>& skip =
        bla_.Levels()[level - Delta<FloatExp>::kFirstLevel][(first - 1) >> level];
    int64_t ea = 0;
    int64_t eb = 0;
    const Complex<double> am = Mantissas(skip.a, ea);
    const Complex<double> bm = Mantissas(skip.b, eb);
    const int64_t e2 = eb + d.step.e;
    const int64_t e1 = d.d.re == 0 && d.d.im == 0 ? e2 : ea + d.t;
    const int64_t e = std::max(e1, e2);
    const Complex<double> t1 = am * d.d;
    const Complex<double> t2{bm.re * d.step.m, bm.im * d.step.m};
    const Complex<double> next{Scale(t1.re, e1 - e) + Scale(t2.re, e2 - e),
                               Scale(t1.im, e1 - e) + Scale(t2.im, e2 - e)};
    if (next.re == 0 && next.im == 0) {
      d.d = {};
      return;
    }
    d.d = next;
    d.t = e;
    Renormalise(d);
  }

  // d' at the scale of its larger part, as SetDerivative sets it.
  static void Renormalise(Derivative& d) {
    const double most = std::max(std::fabs(d.d.re), std::fabs(d.d.im));
    if (most == 0) return;
    int exponent = 0;
    Frexp(most, &exponent);
    d.d = {Scale(d.d.re, -exponent), Scale(d.d.im, -exponent)};
    d.t += exponent;
    d.step_scaled = Scale(d.step.m, d.step.e - d.t);
  }

  // A Z that doubles do not hold, and its index.
  struct WideEntry {
    std::size_t m;
    Complex<FloatExp> z;
  };

  // Whether doubles hold Z within the rounding the bound gives a Z read,
  // eps |Z|: Z is 0 or at least 2^-320 in a part, far above where doubles
  // lose digits. The margin also means that a pixel whose scale is below
  // 2^-400 cannot come closer to 0 than such a Z that is not 0, so that the
  // passes of doubles rebase such pixels only at the orbit's end.
  static bool HeldByDoubles(const Complex<FloatExp>& z) {
    const auto held = [](const FloatExp& x) { return x.m != 0 && x.e > -320; };
    return (z.re.m == 0 && z.im.m == 0) || held(z.re) || held(z.im);
  }

  // The orbit as doubles, NaN where they do not hold it; each Z they do
  // hold rounded in place to its doubles, so that the table is built from
  // the values the passes read.
  static std::vector<Complex<double>> Doubles(std::vector<Complex<FloatExp>>& orbit) {
    std::vector<Complex<double>> doubles;
    doubles.reserve(orbit.size());
    for (Complex<FloatExp>& z : orbit) {
      if (!HeldByDoubles(z)) {
        doubles.push_back({NAN, NAN});
        continue;
      }
      doubles.push_back({z.re.ToDouble(), z.im.ToDouble()});
      z = {FloatExp(doubles.back().re), FloatExp(doubles.back().im)};
    }
    return doubles;
  }

  // What the escape test's bound adds to a pixel's at each Z: the rounding
  // of Z_m, 2 eps |Z_m|, and kFlush; NaN at a Z that doubles do not hold.
  static std::vector<double> Rounding(const std::vector<Complex<double>>& orbit) {
    std::vector<double> rounding;
    rounding.reserve(orbit.size());
    for (const Complex<double>& z : orbit)
      rounding.push_back(2 * kEps * std::sqrt(Norm(z)) + kFlush);
    return rounding;
  }

  static std::vector<WideEntry> WideEntries(const std::vector<Complex<FloatExp>>& orbit) {
    std::vector<WideEntry> wide;
    for (std::size_t m = 0; m < orbit.size(); ++m) {
      if (!HeldByDoubles(orbit[m])) wide.push_back({m, orbit[m]});
    }
    return wide;
  }

  const Complex<FloatExp>& WideZ(std::size_t m) const {
    return std::lower_bound(wide_.begin(), wide_.end(), m,
                            [](const WideEntry& e, std::size_t index) { return e.m < index; })
        ->z;
  }

  static Lane Started(const Complex<FloatExp>& dc) {
    Lane lane;
    lane.dc_exact = dc;
    lane.dcm = Mantissas(dc, lane.lowest);
    if (lane.dcm.re == 0 && lane.dcm.im == 0) lane.lowest = 0;
    Rescale(lane, {}, 0, lane.lowest);
    return lane;
  }

  static Complex<FloatExp> Up(const Complex<double>& z, int64_t s) {
    return {FloatExp(z.re, s), FloatExp(z.im, s)};
  }

  // The pixel at z 2^e with the bound error 2^e, at the scale of the larger
  // of |z| and |dc|. What the doubles round away below their range (z and
  // dc' where 2^(e - s) or 2^(lowest - s) is below them, |z| < 2^65 here;
  // the bound where Scale drops it), under 2^-922 in units of 2^s, is added
  // to the bound as kFlush.
  static void Rescale(Lane& p, const Complex<double>& z, double error, int64_t e) {
    const double most = std::max(std::fabs(z.re), std::fabs(z.im));
    int64_t s = p.lowest;
    if (most != 0) {
      int exponent = 0;
      Frexp(most, &exponent);
      s = std::max(s, e + exponent);
    }
    const double f = Pow2(e - s);
    p.s = s;
    p.k = Pow2(s);
    p.z = {z.re * f, z.im * f};
    p.dc = {p.dcm.re * Pow2(p.lowest - s), p.dcm.im * Pow2(p.lowest - s)};
    p.dc_rounding = Perturbation<double>::DcRounding(p.dc);
    p.error = Scale(error, e - s) + kFlush;
  }

  static void SetScaled(Lane& p, const Complex<FloatExp>& z, const FloatExp& error) {
    int64_t e = 0;
    Complex<double> m = Mantissas(z, e);
    if (m.re == 0 && m.im == 0) e = p.lowest;
    Rescale(p, m, Scale(error.m, error.e - e), e);
  }

  // The bound in the units of w: error' 2^s rounded to the doubles, which
  // where 2^s is below them is below 2^-122 while error' < 2^900.
  static double RealError(const Lane& p) {
    if (p.s >= -1022) return p.error * p.k;
    if (p.error < 0x1p900) return 0x1p-122;
    return Scale(p.error, p.s);
  }

  // The bound, as Perturbation<T>::Advance carries it (read its comment),
  // in units of 2^s. An escape test and a rebase add 2 eps |Z_m| and
  // 4 eps |w| for the rounding of Z_m and of w. A pass maps an error e' of
  // z' to (2 |w| + e) e' and adds its rounding, 13 eps g and SumRounding of
  // dc' and g, with g = |z'| sqrt(|Z|^2 + |z|^2) + |z'|^2 2^s, the last
  // term standing for |z'| |z| where |z|^2 falls below the doubles. The
  // doubles round z = z' k to within 2^-1075 where 2^s is normal, or drop
  // it (k = 0, s < -1022, so |z| < 2^(64 - 1022)); they round dc' to within
  // 2^-1022 of dc / 2^s, and the products and sums of a pass to within
  // 2^-1075. So a pass loses to the range at most a few 2^-958
  // (1 + |z'|^2) in units of 2^s, which kFlush (1 + |z'|^2) bounds, and the
  // escape test's w at most a few 2^-958, which kFlush bounds. A skip, a
  // rebase and a pass at a Z the doubles do not hold are made as
  // Perturbation<FloatExp> makes them, with its bound; a new scale adds
  // what it rounds away (Rescale).
  [[gnu::always_inline]] bool Advance(Lane& p, uint32_t limit) const {
    const Complex<double>& zm = orbit_[p.m];
    const Complex<double> z{p.z.re * p.k, p.z.im * p.k};
    const Complex<double> w = zm + z;
    const double size = Norm(w);
    const double length = std::sqrt(size);
    double error = RealError(p);
    const double bound = (error + rounding_[p.m]) + 4 * kEps * length;
    const double margin = length < 2 ? 2 - length : length - 2;
    if (!(bound < margin)) {
      if (std::isnan(zm.re)) return WideAdvance(p, limit);
      p.unsure = p.n + 1 < limit;
      return true;
    }
    if (p.n + 1 >= limit || !(size < 4)) {
      p.z = w;
      return true;
    }
    double norm_base = Norm(zm);
    if (p.m == orbit_.size() - 1 || (p.s > kRebaseScale && size < Norm(z))) {
      SetScaled(p,
                {FloatExp(zm.re) + FloatExp(p.z.re, p.s), FloatExp(zm.im) + FloatExp(p.z.im, p.s)},
                FloatExp(p.error, p.s) + FloatExp(rounding_[p.m] + 4 * kEps * length));
      p.m = 0;
      error = RealError(p);
      norm_base = Norm(orbit_[0]);
    }
    if (SkipStarts(p.m)) {
      uint64_t passes = 0;
      const FloatExp z2(Norm(p.z), 2 * p.s);
      if (const BlaStep<FloatExp>* skip = bla_.Longest(p.m, z2, limit - 1 - p.n, passes)) {
        Skip(p, *skip, passes);
        return false;
      }
    }
    const Complex<double>& base = orbit_[p.m];
    const Complex<double> twice{base.re + base.re, base.im + base.im};
    const Complex<double> scaled{p.z.re * p.k, p.z.im * p.k};
    const double norm_z = Norm(p.z);
    const double grown = std::sqrt(norm_z * (norm_base + norm_z * p.k * p.k)) + norm_z * p.k;
    p.error = (2 * length + error) * p.error + 13 * kEps * grown +
              Perturbation<double>::SumRounding(p.dc_rounding, grown) + kFlush * (1 + norm_z);
    p.z = (twice + scaled) * p.z + p.dc;
    ++p.m;
    ++p.n;
    const double after = Norm(p.z);
    if (!(after < kHigh) || (after < kLow && p.s > p.lowest)) Rescale(p, p.z, p.error, p.s);
    return false;
  }

  // Advance at a Z that doubles do not hold, in FloatExp as
  // Perturbation<FloatExp>::Advance makes it; a rebase here ends the step.
  bool WideAdvance(Lane& p, uint32_t limit) const {
    using F = FloatExp;
    const Complex<F>& zm = WideZ(p.m);
    const Complex<F> z = Up(p.z, p.s);
    const Complex<F> w = zm + z;
    const F size = Norm(w);
    const F length = Delta<F>::Sqrt(size);
    const F error(p.error, p.s);
    const F bound =
        error + F(2 * kEps) * Delta<F>::Sqrt(Norm(zm)) + F(kFlush) + F(4 * kEps) * length;
    const F margin = length < F(2) ? F(2) - length : length - F(2);
    if (!(bound < margin)) {
      p.unsure = p.n + 1 < limit;
      return true;
    }
    if (p.n + 1 >= limit || !(size < F(4))) {
      p.z = {w.re.ToDouble(), w.im.ToDouble()};
      return true;
    }
    if (size < Norm(z) || p.m == orbit_.size() - 1) {
      SetScaled(p, w, bound);
      p.m = 0;
      return false;
    }
    uint64_t passes = 0;
    if (const BlaStep<F>* skip = bla_.Longest(p.m, Norm(z), limit - 1 - p.n, passes)) {
      Skip(p, *skip, passes);
      return false;
    }
    const Complex<F> twice{zm.re + zm.re, zm.im + zm.im};
    const F norm_z = Norm(z);
    const F grown = Delta<F>::Sqrt(norm_z * (Norm(zm) + norm_z));
    SetScaled(p, (twice + z) * z + p.dc_exact,
              (F(2) * length + error) * error + F(13 * kEps) * grown +
                  Perturbation<F>::SumRounding(Perturbation<F>::DcRounding(p.dc_exact), grown));
    ++p.m;
    ++p.n;
    return false;
  }

  // A skip of `passes`, z <- a z + b dc with its bound as
  // Perturbation<FloatExp> makes it: in doubles, a z as am z' 2^(ea + s)
  // and b dc as bm dcm 2^(eb + lowest), summed at the larger exponent e,
  // where the smaller term loses at most 2^-922 to the range (Scale), which
  // the kFlush added bounds.
  static void Skip(Lane& p, const BlaStep<FloatExp>& skip, uint64_t passes) {
    int64_t ea = 0;
    int64_t eb = 0;
    const Complex<double> am = Mantissas(skip.a, ea);
    const Complex<double> bm = Mantissas(skip.b, eb);
    const int64_t e1 = ea + p.s;
    const int64_t e2 = eb + p.lowest;
    const int64_t e = std::max(e1, e2);
    const Complex<double> t1 = am * p.z;
    const Complex<double> t2 = bm * p.dcm;
    const Complex<double> next{Scale(t1.re, e1 - e) + Scale(t2.re, e2 - e),
                               Scale(t1.im, e1 - e) + Scale(t2.im, e2 - e)};
    const double error = std::sqrt(Norm(am)) * Scale(p.error, e1 - e) +
                         4 * kEps * static_cast<double>(passes) * std::sqrt(Norm(next)) + kFlush;
    Rescale(p, next, error, e);
    p.m += passes;
    p.n += passes;
  }

  // Whether a skip of the table can start at reference index m: the
  // shortest start at 1 + k 2^kFirstLevel.
  static bool SkipStarts(std::size_t m) {
    constexpr std::size_t kShortest = std::size_t{1} << Delta<FloatExp>::kFirstLevel;
    return m != 0 && ((m - 1) & (kShortest - 1)) == 0;
  }

  std::vector<Complex<double>> orbit_;
  std::vector<double> rounding_;
  std::vector<WideEntry> wide_;  // by index
  BlaTable<FloatExp> bla_;
};

}  // namespace cardioid::deep
