#pragma once

// The perturbation loop over several pixels at once, for the lane kernels'
// own files only: each includes this after defining its lanes and is
// compiled for its instruction set, so everything here stays internal to it.
//
// Exactness. Each lane makes the same IEEE double operations, in the same
// order, as Perturbation<double>::Advance makes for its pixel: vector adds,
// multiplies and square roots round each element as the scalar ones do, and
// nothing is contracted. What Advance computes that depends on the orbit
// alone, (2 eps) |Z_m|, is read from a table made by the same operations.
// So every lane's z, m, n and bound, and with them every count, are the
// scalar path's, whichever width runs and whichever steps a lane makes on
// its own. Where distances are asked for, lanes carry d beside z by the
// operations of Perturbation::CountWithDistance, which are then its too.
//
// Where the time goes. Vectors make single passes; a skip's search of the
// table is a chain of dependent loads and tests, short for one pixel and long
// for the slowest of several, so a lane whose next step is a skip goes on
// alone (scalar) through its run of skips to its next single pass. Skips
// come in runs, from a pixel's start and each rebase until its orbit grows.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

#include "deep/lane_job.h"

namespace cardioid::deep {
namespace {

constexpr double kEps = 0x1p-53;

// The pixels not yet taken, and the lanes at work, of one job.
struct LaneQueue {
  const LaneJob& job;
  std::size_t next = 0;
  int active = 0;
};

// One pixel's state, as Perturbation::Lane holds it.
struct Pixel {
  double zr;
  double zi;
  double err;
  long long m;
  long long n;
};

// The longest skip from m for |z|^2 = norm making at most `most` passes, as
// BlaTable::Longest finds it, or none; its passes in `passes`.
const BlaStep<double>* Longest(const LaneJob& job, long long m, double norm, uint64_t most,
                               uint64_t& passes) {
  const BlaStep<double>* best = nullptr;
  if (m == 0) return best;
  const std::size_t k = static_cast<std::size_t>(m) - 1;
  for (int li = 0; li < job.level_count; ++li) {
    const int level = job.first_level + li;
    const uint64_t length = uint64_t{1} << level;
    if ((k & (length - 1)) != 0 || length > most) break;
    const std::size_t index = k >> level;
    if (index >= job.levels[li].size || !(norm < job.levels[li].steps[index].radius2)) break;
    best = &job.levels[li].steps[index];
    passes = length;
  }
  return best;
}

// Whether w = Z_m + z escapes, as Perturbation::ExactEscape tells it for an
// exact orbit (its proof is there), by the same operations; none where
// rounding may decide it. Out of line, so that the step it is part of
// stays small enough to be inlined where the orbit is not exact.
[[gnu::noinline]] std::optional<bool> ExactEscape(const Complex<double>& zm, double zr, double zi,
                                                  double e) {
  const double k = (zm.re * zm.re + zm.im * zm.im) - 4.0;
  const double norm_z = zr * zr + zi * zi;
  const double cross = zm.re * zr + zm.im * zi;
  const double q = (k + (cross + cross)) + norm_z;
  const auto size = [](double x) { return x < 0.0 ? 0.0 - x : x; };
  const double s = (size(zm.re) + size(zm.im)) + (size(zr) + size(zi));
  const double t = (size(k) + 2.0 * (size(zm.re * zr) + size(zm.im * zi))) + norm_z;
  const double r = ((2.0 * s + e) * e + (5 * kEps) * t) * (1 + 0x1p-32) + 64 * __DBL_DENORM_MIN__;
  if (!(r < size(q))) return std::nullopt;
  return 0.0 < q;
}

// Whether a skip of c = -2's orbit from p passes over no escape, as
// Perturbation::LingersThrough tells it (its proof is there), by the same
// operations.
[[gnu::noinline]] bool LingersThrough(const BlaStep<double>& skip, uint64_t passes, const Pixel& p,
                                      double dcr, double dci) {
  if (p.m < 2) return false;
  const auto size = [](double x) { return x < 0.0 ? 0.0 - x : x; };
  const double third_re = dcr / 3.0;
  const double third_im = dci / 3.0;
  if (!((size(skip.a.re) + size(skip.a.im)) * p.err < 4 * kEps)) return false;
  const double high = third_re < 0.0 ? p.zr : p.zr + third_re;
  const double most = ((size(p.zr) + size(p.zi)) + (size(third_re) + size(third_im))) + p.err;
  return (high + 2.0 * p.err) + (32 * kEps) * static_cast<double>(passes) * most < 0.0;
}

// |x| and the bound on a pass's sum with dc, as Perturbation::Size and
// Perturbation::SumRounding make them; a lane keeps DcRounding of its
// pixel.
inline double Size(double x) {
  return __builtin_fabs(x);
}
inline double DcRounding(double dcr, double dci) {
  return kEps * (Size(dcr) + Size(dci));
}
inline double SumRounding(double dc_rounding, double grown) {
  const double product = 3.0 * grown;
  return dc_rounding < product ? dc_rounding : product;
}

// What one step of a pixel on its own did.
enum class Made { Ended, Skip, Pass };

// One skip or pass of pixel p with difference (dcr, dci), as Advance makes
// it, kExact where the orbit is (job.exact); where it ended, `end` is how.
template <bool kExact>
Made StepAlone(const LaneJob& job, double dcr, double dci, Pixel& p, LaneEnd& end) {
  const Complex<double>& zm = job.orbit[p.m];
  const double wr = zm.re + p.zr;
  const double wi = zm.im + p.zi;
  const double size = wr * wr + wi * wi;
  const double length = __builtin_sqrt(size);
  const double bound = (p.err + job.entries[p.m].rounding) + (4 * kEps) * length;
  const double margin = length < 2.0 ? 2.0 - length : length - 2.0;
  bool unsure = !(bound < margin);
  bool escaped = !(size < 4.0);
  if constexpr (kExact) {
    if (unsure) {
      if (const std::optional<bool> told = ExactEscape(zm, p.zr, p.zi, p.err)) {
        unsure = false;
        escaped = *told;
      }
    }
  }
  const bool below = static_cast<uint64_t>(p.n) + 1 < job.limit;
  if (unsure || !below || escaped) {
    end = {wr, wi, static_cast<uint64_t>(p.n), unsure && below};
    return Made::Ended;
  }
  if (size < p.zr * p.zr + p.zi * p.zi || p.m == static_cast<long long>(job.length - 1)) {
    p.zr = wr;
    p.zi = wi;
    p.m = 0;
    p.err = bound;
  }
  const double zr = p.zr;
  const double zi = p.zi;
  const double norm = zr * zr + zi * zi;
  uint64_t passes = 0;
  if (const BlaStep<double>* skip =
          Longest(job, p.m, norm, job.limit - 1 - static_cast<uint64_t>(p.n), passes);
      skip != nullptr && (!kExact || LingersThrough(*skip, passes, p, dcr, dci))) {
    const Complex<double>& a = skip->a;
    const Complex<double>& b = skip->b;
    p.zr = (a.re * zr - a.im * zi) + (b.re * dcr - b.im * dci);
    p.zi = (a.re * zi + a.im * zr) + (b.re * dci + b.im * dcr);
    p.err = __builtin_sqrt(a.re * a.re + a.im * a.im) * p.err +
            (4 * kEps) * static_cast<double>(passes) * (Size(p.zr) + Size(p.zi));
    p.m += static_cast<long long>(passes);
    p.n += static_cast<long long>(passes);
    return Made::Skip;
  }
  const Complex<double>& base = job.orbit[p.m];
  const double tr = base.re + base.re;
  const double ti = base.im + base.im;
  const double grown =
      (Size(zr) + Size(zi)) * __builtin_sqrt((base.re * base.re + base.im * base.im) + norm);
  p.err = ((2.0 * length + p.err) * p.err + (13 * kEps) * grown) +
          SumRounding(DcRounding(dcr, dci), grown);
  const double ar = tr + zr;
  const double ai = ti + zi;
  p.zr = (ar * zr - ai * zi) + dcr;
  p.zi = (ar * zi + ai * zr) + dci;
  ++p.m;
  ++p.n;
  return Made::Pass;
}

// A pixel's d = (dz/dc) step, as Perturbation::CountWithDistance carries it.
struct Derivative {
  double re = 0;
  double im = 0;
};

// d after a pass from the whole orbit w, as Perturbation::Derived maps it.
Derivative Passed(const Derivative& d, double wr, double wi, double step) {
  const double tr = wr + wr;
  const double ti = wi + wi;
  return {(tr * d.re - ti * d.im) + step, (tr * d.im + ti * d.re) + 0.0};
}

// d after the skip of `passes` passes that ends at reference index m, as
// Perturbation::Derived maps it.
Derivative Skipped(const LaneJob& job, const Derivative& d, long long m, long long passes) {
  const int level = std::countr_zero(static_cast<uint64_t>(passes));
  const std::size_t first = static_cast<std::size_t>(m - passes);
  const BlaStep<double>& skip = job.levels[level - job.first_level].steps[(first - 1) >> level];
  const Complex<double>& a = skip.a;
  return {(a.re * d.re - a.im * d.im) + skip.b.re * job.step,
          (a.re * d.im + a.im * d.re) + skip.b.im * job.step};
}

// StepAlone, with d carried through the step it makes.
template <bool kExact>
Made StepAloneDerived(const LaneJob& job, double dcr, double dci, Pixel& p, Derivative& d,
                      LaneEnd& end) {
  const Complex<double>& zm = job.orbit[p.m];
  const double wr = zm.re + p.zr;
  const double wi = zm.im + p.zi;
  const long long before = p.n;
  const Made made = StepAlone<kExact>(job, dcr, dci, p, end);
  if (made == Made::Pass) d = Passed(d, wr, wi, job.step);
  if (made == Made::Skip) d = Skipped(job, d, p.m, p.n - before);
  return made;
}

// One vector of lanes. L gives Real, a vector of kWidth doubles; Sqrt of
// one; GatherPairs, the pairs of doubles at base[2 index] and base[2 index + 1]
// of each lane's index, firsts and seconds; and Any, whether a mask has a
// lane set. kExact where the orbit is (job.exact): a
// parameter of the type, so that other orbits' steps have none of its tests;
// kDerived where distances are asked for (job.derivative), likewise.
template <class L, bool kExact, bool kDerived>
class LaneGroup {
  using Real = typename L::Real;
  using Mask = decltype(Real{} < Real{});
  static constexpr int kWidth = L::kWidth;

 public:
  // Steps a lane makes on its own between looks at the stop.
  static constexpr int kAlone = 1 << 8;

  explicit LaneGroup(LaneQueue& queue) : queue_(queue), job_(queue.job) {
    for (int l = 0; l < kWidth; ++l) Start(l);
  }

  // One single pass of every lane, as Advance makes it, in vectors; then,
  // lane by lane, the pixels that ended and the lanes whose step is a skip.
  void Step() {
    const long long first_passes = 1LL << job_.first_level;
    Real zmr, zmi, rounding, first_radius2;
    L::GatherPairs(reinterpret_cast<const double*>(job_.orbit), m_, zmr, zmi);
    L::GatherPairs(reinterpret_cast<const double*>(job_.entries), m_, rounding, first_radius2);
    const Real two = Real{} + 2.0;
    const Real wr = zmr + zr_;
    const Real wi = zmi + zi_;
    const Real size = wr * wr + wi * wi;
    const Real length = L::Sqrt(size);
    const Real bound = (err_ + rounding) + (4 * kEps) * length;
    const Real margin = length < two ? two - length : length - two;
    const Mask last = n_ + 1 >= static_cast<long long>(job_.limit);
    // In an exact orbit a test the bound leaves open is made by ExactEscape,
    // on the lane's own.
    const Mask open = kExact ? ~(bound < margin) : Mask{};
    const Mask ended = (~(bound < margin) | last | ~(size < 4.0)) & ~open;
    // A pixel at its last pass has its count, the limit, whatever its bound.
    const Mask unsure = ~(bound < margin) & ~last;

    const Real norm_z = zr_ * zr_ + zi_ * zi_;
    const Mask rebase = (size < norm_z) | (m_ == static_cast<long long>(job_.length - 1));
    const Real zr = rebase ? wr : zr_;
    const Real zi = rebase ? wi : zi_;
    const Real err = rebase ? bound : err_;
    const Mask m = rebase ? Mask{} : m_;
    const Real norm = zr * zr + zi * zi;
    // Where a skip holds from m, Longest finds one; m is 0 where the lane
    // was rebased, and no skip starts there.
    const Mask skip = ~rebase & ~ended & ~open & (norm < first_radius2) &
                      (first_passes <= static_cast<long long>(job_.limit) - 1 - n_);

    const Complex<double>& start = job_.orbit[0];
    const Real br = rebase ? Real{} + start.re : zmr;
    const Real bi = rebase ? Real{} + start.im : zmi;
    const Real tr = br + br;
    const Real ti = bi + bi;
    // |z_r| + |z_i| by clearing the sign bits (a 0 of either sign adds the
    // same as Size's).
    const Mask magnitude = Mask{} + 0x7fffffffffffffffLL;
    const Real size_r = (Real)((Mask)zr & magnitude);
    const Real size_i = (Real)((Mask)zi & magnitude);
    const Real grown = (size_r + size_i) * L::Sqrt((br * br + bi * bi) + norm);
    const Real ar = tr + zr;
    const Real ai = ti + zi;
    if (L::Any(skip | ended | open)) {
      for (int l = 0; l < kWidth; ++l) {
        if (skip[l] || open[l]) Alone(l, {zr_[l], zi_[l], err_[l], m_[l], n_[l]}, true);
        if (ended[l]) End(l, {wr[l], wi[l], static_cast<uint64_t>(n_[l]), unsure[l] != 0});
      }
    }
    const Mask passes = ~(skip | ended | open);
    const Real product = 3.0 * grown;
    const Real rounded = dc_rounding_ < product ? dc_rounding_ : product;
    err_ = passes ? ((2.0 * length + err) * err + (13 * kEps) * grown) + rounded : err_;
    zr_ = passes ? (ar * zr - ai * zi) + dcr_ : zr_;
    zi_ = passes ? (ar * zi + ai * zr) + dci_ : zi_;
    m_ = passes ? m + 1 : m_;
    n_ = passes ? n_ + 1 : n_;
    if constexpr (kDerived) {
      const Real twr = wr + wr;
      const Real twi = wi + wi;
      const Real dr = (twr * dr_ - twi * di_) + job_.step;
      const Real di = (twr * di_ + twi * dr_) + 0.0;
      dr_ = passes ? dr : dr_;
      di_ = passes ? di : di_;
    }
  }

  // Every lane's pixel to its end on its own, for the last pixels of a job,
  // which would leave most lanes idle; false once the stop is found set.
  bool Finish() {
    for (int l = 0; l < kWidth; ++l) {
      while (pixel_[l] >= 0) {
        if (job_.stop != nullptr && job_.stop->load(std::memory_order_relaxed)) return false;
        Alone(l, {zr_[l], zi_[l], err_[l], m_[l], n_[l]}, false);
      }
    }
    return true;
  }

 private:
  // Lane l's pixel from p on its own, up to kAlone steps: until its end,
  // or, `to_pass`, its first single pass.
  void Alone(int l, Pixel p, bool to_pass) {
    LaneEnd end;
    Derivative d = DerivativeOf(l);
    for (int step = 0; step < kAlone; ++step) {
      Made made;
      if constexpr (kDerived) {
        made = StepAloneDerived<kExact>(job_, dcr_[l], dci_[l], p, d, end);
      } else {
        made = StepAlone<kExact>(job_, dcr_[l], dci_[l], p, end);
      }
      if (made == Made::Ended) {
        KeepDerivative(l, d);
        End(l, end);
        return;
      }
      if (to_pass && made == Made::Pass) break;
    }
    zr_[l] = p.zr;
    zi_[l] = p.zi;
    err_[l] = p.err;
    m_[l] = p.m;
    n_[l] = p.n;
    KeepDerivative(l, d);
  }

  // Lane l's d, and d kept as lane l's, where lanes carry it.
  Derivative DerivativeOf(int l) const {
    if constexpr (kDerived) return {dr_[l], di_[l]};
    return {};
  }
  void KeepDerivative(int l, const Derivative& d) {
    if constexpr (kDerived) {
      dr_[l] = d.re;
      di_[l] = d.im;
    }
  }

  // Lane l takes the next pixel, or idles at the limit once there is none.
  void Start(int l) {
    zr_[l] = zi_[l] = err_[l] = 0;
    KeepDerivative(l, {});
    m_[l] = 0;
    if (queue_.next < job_.count) {
      pixel_[l] = static_cast<long long>(queue_.next);
      dcr_[l] = job_.dc[queue_.next].re;
      dci_[l] = job_.dc[queue_.next].im;
      dc_rounding_[l] = DcRounding(dcr_[l], dci_[l]);
      n_[l] = 0;
      ++queue_.next;
      ++queue_.active;
    } else {
      pixel_[l] = -1;
      dcr_[l] = dci_[l] = dc_rounding_[l] = 0;
      n_[l] = job_.limit;
    }
  }

  // Lane l's pixel ended; the lane takes the next.
  void End(int l, const LaneEnd& end) {
    if (pixel_[l] >= 0) {
      job_.out[pixel_[l]] = end;
      if constexpr (kDerived) job_.derivative[pixel_[l]] = {dr_[l], di_[l]};
      --queue_.active;
    }
    Start(l);
  }

  LaneQueue& queue_;
  const LaneJob& job_;
  Real zr_{}, zi_{}, dcr_{}, dci_{}, dc_rounding_{}, err_{};
  Real dr_{}, di_{};  // where kDerived
  Mask m_{}, n_{};
  long long pixel_[kWidth] = {};
};

// The job's pixels on kGroups vectors of lanes, stepped in turn: the steps
// of one vector depend on each other, those of different vectors do not, so
// the processor overlaps them (two ran faster than one or four, in AVX2 and
// AVX-512 alike). Once the pixels left fill fewer than one vector, they go
// on alone. False when the stop was found set.
template <class L, bool kExact, bool kDerived>
bool RunLanesOf(const LaneJob& job) {
  constexpr int kGroups = 2;
  // The stop is looked at every 2^4 steps of the lanes: lanes may make up to
  // kAlone steps on their own in each.
  constexpr uint32_t kLook = (uint32_t{1} << 4) - 1;
  LaneQueue queue{job};
  alignas(LaneGroup<L, kExact, kDerived>) unsigned char
      room[kGroups][sizeof(LaneGroup<L, kExact, kDerived>)];
  LaneGroup<L, kExact, kDerived>* groups[kGroups];
  for (int g = 0; g < kGroups; ++g) groups[g] = new (room[g]) LaneGroup<L, kExact, kDerived>(queue);
  for (uint32_t steps = 1; queue.next < job.count || queue.active >= L::kWidth; ++steps) {
    if ((steps & kLook) == 0 && job.stop != nullptr && job.stop->load(std::memory_order_relaxed)) {
      return false;
    }
    for (LaneGroup<L, kExact, kDerived>* group : groups) group->Step();
  }
  for (LaneGroup<L, kExact, kDerived>* group : groups) {
    if (!group->Finish()) return false;
  }
  return true;
}

template <class L>
bool RunLanes(const LaneJob& job) {
  if (job.derivative != nullptr) {
    return job.exact ? RunLanesOf<L, true, true>(job) : RunLanesOf<L, false, true>(job);
  }
  return job.exact ? RunLanesOf<L, true, false>(job) : RunLanesOf<L, false, false>(job);
}

}  // namespace
}  // namespace cardioid::deep
