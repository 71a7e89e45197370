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
// scalar path's, whichever width runs.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "deep/lane_job.h"

namespace cardioid::deep {
namespace {

// L gives Real, a vector of kWidth doubles, and Sqrt of one.
template <class L>
class LaneKernel {
  using Real = typename L::Real;
  using Mask = decltype(Real{} < Real{});
  static constexpr int kWidth = L::kWidth;
  static constexpr double kEps = 0x1p-53;
  // The stop is looked at every 2^12 steps of the lanes.
  static constexpr uint32_t kLook = (uint32_t{1} << 12) - 1;

 public:
  explicit LaneKernel(const LaneJob& job) : job_(job) {}

  bool Run() {
    for (int l = 0; l < kWidth; ++l) Start(l);
    for (uint32_t steps = 1; active_ > 0; ++steps) {
      if ((steps & kLook) == 0 && job_.stop != nullptr &&
          job_.stop->load(std::memory_order_relaxed)) {
        return false;
      }
      Step();
    }
    return true;
  }

 private:
  static bool Any(const Mask& x) {
    long long any = 0;
    for (int l = 0; l < kWidth; ++l) any |= x[l];
    return any != 0;
  }

  // Lane l takes the next pixel, or idles at the limit once there is none.
  void Start(int l) {
    zr_[l] = zi_[l] = err_[l] = 0;
    m_[l] = 0;
    if (next_ < job_.count) {
      pixel_[l] = static_cast<long long>(next_);
      dcr_[l] = job_.dc[next_].re;
      dci_[l] = job_.dc[next_].im;
      n_[l] = 0;
      ++next_;
      ++active_;
    } else {
      pixel_[l] = -1;
      dcr_[l] = dci_[l] = 0;
      n_[l] = job_.limit;
    }
  }

  // One skip or pass of every lane, as Advance makes it: the passes in
  // vectors, then, lane by lane, the pixels that ended and the skips.
  void Step() {
    Real zmr, zmi, rounding;
    for (int l = 0; l < kWidth; ++l) {
      const Complex<double>& zm = job_.orbit[m_[l]];
      zmr[l] = zm.re;
      zmi[l] = zm.im;
      rounding[l] = job_.rounding[m_[l]];
    }
    const Real two = Real{} + 2.0;
    const Real wr = zmr + zr_;
    const Real wi = zmi + zi_;
    const Real size = wr * wr + wi * wi;
    const Real length = L::Sqrt(size);
    const Real bound = err_ + rounding;
    const Real margin = length < two ? two - length : length - two;
    const Mask unsure = ~(bound < margin);
    const Mask limit = n_ + 1 >= static_cast<long long>(job_.limit);
    const Mask ended = unsure | limit | ~(size < 4.0);

    const Real norm_z = zr_ * zr_ + zi_ * zi_;
    const Mask rebase = (size < norm_z) | (m_ == static_cast<long long>(job_.length - 1));
    const Real zr = rebase ? wr : zr_;
    const Real zi = rebase ? wi : zi_;
    const Real err = rebase ? bound : err_;
    const Mask m = rebase ? Mask{} : m_;
    const Real norm = zr * zr + zi * zi;
    const Mask skip = Skips(m, norm) & ~ended;

    const Complex<double>& start = job_.orbit[0];
    const Real br = rebase ? Real{} + start.re : zmr;
    const Real bi = rebase ? Real{} + start.im : zmi;
    const Real tr = br + br;
    const Real ti = bi + bi;
    const Real grown = L::Sqrt(norm * ((br * br + bi * bi) + norm));
    const Real ar = tr + zr;
    const Real ai = ti + zi;
    err_ = (2.0 * length + err) * err + (8 * kEps) * grown;
    zr_ = (ar * zr - ai * zi) + dcr_;
    zi_ = (ar * zi + ai * zr) + dci_;
    m_ = m + 1;
    n_ += 1;

    if (Any(skip)) {
      for (int l = 0; l < kWidth; ++l) {
        if (skip[l]) Skip(l, zr[l], zi[l], err[l], m[l]);
      }
    }
    if (Any(ended)) {
      for (int l = 0; l < kWidth; ++l) {
        if (ended[l]) End(l, wr[l], wi[l], n_[l] - 1, unsure[l] != 0);
      }
    }
  }

  // The lanes where a skip of the shortest kept length holds from m: those
  // where BlaTable::Longest finds one.
  Mask Skips(const Mask& m, const Real& norm) const {
    if (job_.level_count == 0 || job_.levels[0].size == 0) return Mask{};
    const long long length = 1LL << job_.first_level;
    const Mask k = m - 1;
    const Mask index = k >> job_.first_level;
    const Mask fits = (m != 0) & ((k & (length - 1)) == 0) &
                      (length <= static_cast<long long>(job_.limit) - 1 - n_) &
                      (index < static_cast<long long>(job_.levels[0].size));
    const Mask safe = fits ? index : Mask{};
    Real radius2;
    for (int l = 0; l < kWidth; ++l) radius2[l] = job_.levels[0].steps[safe[l]].radius2;
    return fits & (norm < radius2);
  }

  // Lane l's longest skip from m, z as BlaTable::Longest finds it, in place
  // of the pass made.
  void Skip(int l, double zr, double zi, double err, long long m) {
    const uint64_t most = job_.limit - 1 - static_cast<uint64_t>(n_[l] - 1);
    const double norm = zr * zr + zi * zi;
    const BlaStep<double>* best = nullptr;
    uint64_t passes = 0;
    const std::size_t k = static_cast<std::size_t>(m) - 1;
    for (int li = 0; li < job_.level_count; ++li) {
      const int level = job_.first_level + li;
      const uint64_t length = uint64_t{1} << level;
      if ((k & (length - 1)) != 0 || length > most) break;
      const std::size_t index = k >> level;
      if (index >= job_.levels[li].size || !(norm < job_.levels[li].steps[index].radius2)) break;
      best = &job_.levels[li].steps[index];
      passes = length;
    }
    const Complex<double>& a = best->a;
    const Complex<double>& b = best->b;
    const double dcr = dcr_[l];
    const double dci = dci_[l];
    const double nr = (a.re * zr - a.im * zi) + (b.re * dcr - b.im * dci);
    const double ni = (a.re * zi + a.im * zr) + (b.re * dci + b.im * dcr);
    err_[l] = __builtin_sqrt(a.re * a.re + a.im * a.im) * err +
              (4 * kEps) * static_cast<double>(passes) * __builtin_sqrt(nr * nr + ni * ni);
    zr_[l] = nr;
    zi_[l] = ni;
    m_[l] = m + static_cast<long long>(passes);
    n_[l] += static_cast<long long>(passes) - 1;
  }

  // Lane l's pixel ended after n passes with w; the lane takes the next.
  void End(int l, double wr, double wi, long long n, bool unsure) {
    if (pixel_[l] < 0) {
      Start(l);
      return;
    }
    const bool below = static_cast<uint64_t>(n) + 1 < job_.limit;
    job_.out[pixel_[l]] = {wr, wi, static_cast<uint64_t>(n), unsure && below};
    --active_;
    Start(l);
  }

  const LaneJob& job_;
  std::size_t next_ = 0;
  int active_ = 0;
  Real zr_{}, zi_{}, dcr_{}, dci_{}, err_{};
  Mask m_{}, n_{};
  long long pixel_[kWidth] = {};
};

}  // namespace
}  // namespace cardioid::deep
