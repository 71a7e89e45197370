#include "deep/iteration_choice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "deep/mp_real.h"
#include "deep/reference_orbit.h"
#include "deep/view_geometry.h"
#include "deep/workers.h"

namespace cardioid::deep {

namespace {

constexpr uint32_t kFirstLimit = 2048;
constexpr uint32_t kLeastIterations = 100;
// The share of the pixels that may reach N and escape below 8 N; of those
// the probes saw escape, a little less, which leaves room for the pixels
// between the probes.
constexpr double kLateShare = 0.01;
constexpr double kLateOfEscaped = 0.006;
// Standard deviations of the probes' share allowed for the pixels between
// them.
constexpr double kDeviations = 3;
// A contracting orbit's derivative over a stretch of its passes falls below
// 2^-8: squared, below this.
constexpr double kContracted2 = 0x1p-16;

constexpr long kOnePixelIn = 32;
constexpr long kAllUpTo = 2048;
constexpr long kMostProbes = 16384;

// The limits of the ladder from kLeastIterations below `most`, then `most`.
std::vector<uint32_t> Candidates(uint32_t most) {
  constexpr std::array<uint64_t, 10> kSteps = {10, 12, 15, 20, 25, 30, 40, 50, 60, 80};
  std::vector<uint32_t> candidates;
  for (uint64_t scale = 10;; scale *= 10) {
    for (const uint64_t step : kSteps) {
      const uint64_t n = step * scale;
      if (n >= most) {
        candidates.push_back(most);
        return candidates;
      }
      if (n >= kLeastIterations) candidates.push_back(static_cast<uint32_t>(n));
    }
  }
}

// The least candidate N at which few of the probes' counts (at `limit`) are
// at least N and below `limit`: at most kLateOfEscaped of those below
// `limit`, so that the picture shows what escapes, and, allowing for the
// pixels between the probes, at most kLateShare of the picture's pixels.
// 0 for none.
uint32_t LeastEnough(std::vector<uint32_t> counts, uint32_t limit, uint32_t most, double pixels) {
  std::sort(counts.begin(), counts.end());
  const auto below = [&counts](uint64_t n) {
    return static_cast<double>(std::lower_bound(counts.begin(), counts.end(), n) - counts.begin());
  };
  const auto probes = static_cast<double>(counts.size());
  const double escaped = below(limit);
  // Where the probes are all the pixels, their share is the picture's.
  const double between = std::max(0.0, 1 - probes / pixels);
  for (const uint32_t n : Candidates(most)) {
    const double late = escaped - below(std::min(n, limit));
    if (late <= kLateOfEscaped * escaped &&
        late + kDeviations * std::sqrt((late + 1) * between) <= kLateShare * probes) {
      return n;
    }
  }
  return 0;
}

// What the plain loop at `bits` finds of pixel (i, j) of the view: its
// count, and how its orbit's derivative |dz_n / dz_m| = |2 z_m ... 2 z_{n-1}|
// behaves over stretches [m, n) = [2^k, 2^(k+1)) from 1024 on (the last up
// to the limit, if at least m / 2 long). Inside the set an orbit is drawn
// to a cycle and the derivative falls (below 2^-8: it contracts), outside
// it grows; where it does neither over a long stretch while the orbit moves
// about (each factor |2 z_k| far from 1 on the whole: not the slow passage
// by a fixed point that ends in an escape), the orbit keeps near the
// boundary without escaping, as orbits of the chaotic part of the real axis
// do, and nothing short of many more passes tells.
struct PlainProbe {
  uint32_t count = 0;
  bool contracts = false;
  uint64_t neutral = 0;  // the last stretch over which it neither fell nor grew, moving
};

// A contracting orbit is counted the limit at once: inside.
PlainProbe ProbeOrbit(const DeepView& view, int i, int j, mpfr_prec_t bits, const StopFlag* stop) {
  MpReal cx(bits), cy(bits);
  PixelPoint(view, i, j, cx.get(), cy.get());
  OrbitSteps orbit(cx.get(), cy.get(), bits);
  FloatExp derivative2(1.0);
  double moved = 0;  // the sum of |log2 |2 z_k|^2|
  const auto keep = [&](mpfr_srcptr x, mpfr_srcptr y) {
    const FloatExp re = Delta<FloatExp>::FromMpfr(x);
    const FloatExp im = Delta<FloatExp>::FromMpfr(y);
    const FloatExp factor = FloatExp(4.0) * (re * re + im * im);
    derivative2 = derivative2 * factor;
    if (factor.m != 0) moved += std::abs(std::log2(factor.m) + static_cast<double>(factor.e));
  };
  PlainProbe probe;
  for (uint64_t end = 1024; orbit.Length() < view.iterations; end *= 2) {
    const uint64_t from = orbit.Length();
    const auto to = static_cast<uint32_t>(std::min<uint64_t>(end, view.iterations));
    derivative2 = FloatExp(1.0);
    moved = 0;
    orbit.Extend(
        to, keep, [](uint64_t) {}, stop);
    if (orbit.Length() < to) {
      probe.count = static_cast<uint32_t>(orbit.Length());
      return probe;
    }
    // A stretch as long as half the passes before it, none of them Z_0.
    if (from < 1024 || 2 * (to - from) < from) continue;
    if (derivative2 < FloatExp(kContracted2)) {
      probe.contracts = true;
      break;
    }
    if (derivative2 < FloatExp(1 / kContracted2) && moved >= static_cast<double>(to - from)) {
      probe.neutral = to - from;
    }
  }
  probe.count = view.iterations;
  return probe;
}

// Whether the orbits of nine pixels spread over the view are all settled:
// escaped, contracting, or neither falling nor growing over a stretch of
// at least 32768 passes and four times `period`.
bool WitnessesSettled(const DeepView& view, uint64_t period, int threads, const StopFlag* stop) {
  const mpfr_prec_t bits = StartingBits(view);
  const uint64_t long_stretch = std::max<uint64_t>(32768, 4 * period);
  std::array<char, 9> settled{};
  RunTasks(
      9, threads,
      [&](int k) {
        const PlainProbe probe = ProbeOrbit(view, (2 * (k % 3) + 1) * view.width / 6,
                                            (2 * (k / 3) + 1) * view.height / 6, bits, stop);
        settled[k] =
            probe.count < view.iterations || probe.contracts || probe.neutral >= long_stretch;
      },
      [](int) {});
  return std::all_of(settled.begin(), settled.end(), [](char c) { return c != 0; });
}

// The view's reference orbit for the probes' pictures at rising limits,
// computed in steps: each picture's at the precision and in the type a
// picture computed for its limit has, going on from the last picture's
// orbit where that precision is the same. Where the orbit returns close to
// 0 at some n, while every pixel's orbit is within a small disc about it
// (|Z_n| < r |dZ_n / dc| < 2^-20, r the view's half diagonal: a minibrot in
// the view, of period n), it ends there: each pixel is rebased to its start
// there, near 0, as a pixel is rebased wherever its orbit comes closer to 0
// than to the reference's, and the orbit beyond it is not needed.
class ProbeReference {
 public:
  // The period the orbit ended at, or 0.
  uint64_t Period() const { return period_; }

  // The picture of the view at its limit.
  DeepPicture Picture(const DeepView& view, const StopFlag* stop) {
    const mpfr_prec_t bits = StartingBits(view);
    if (!steps_ || bits != bits_) Restart(view, bits);
    constexpr uint32_t kStep = 4096;
    while (period_ == 0 && steps_->Length() < view.iterations) {
      const auto to =
          static_cast<uint32_t>(std::min<uint64_t>(steps_->Length() + kStep, view.iterations));
      steps_->Extend(
          to, [this](mpfr_srcptr x, mpfr_srcptr y) { Keep(x, y); }, [](uint64_t) {}, stop);
      if (steps_->Length() < to) break;  // escaped
    }
    if (period_ != 0) {
      doubles_.resize(std::min<std::size_t>(doubles_.size(), period_ + 1));
      extended_.resize(std::min<std::size_t>(extended_.size(), period_ + 1));
      wide_.resize(std::min<std::size_t>(wide_.size(), period_ + 1));
    }
    RoundedOrbit rounded;
    if (kind_ == DeltaKind::Double) {
      rounded.orbit = doubles_;
      // As a picture computed for the limit keeps it.
      if (view.iterations <= kFallbackIterations) rounded.extended = extended_;
    } else if (kind_ == DeltaKind::Scaled) {
      rounded.orbit = wide_;
      if (view.iterations <= kFallbackIterations) rounded.extended = extended_;
      rounded.scaled = true;
    } else if (kind_ == DeltaKind::Extended) {
      rounded.orbit = extended_;
    } else {
      rounded.orbit = wide_;
    }
    return DeepPicture(view, bits_, std::move(rounded), stop);
  }

 private:
  void Restart(const DeepView& view, mpfr_prec_t bits) {
    bits_ = bits;
    kind_ = StartingKind(view);
    MpReal cx(bits), cy(bits);
    SetDecimal(cx.get(), view.region.cx);
    SetDecimal(cy.get(), view.region.cy);
    steps_.emplace(cx.get(), cy.get(), bits);
    doubles_.clear();
    extended_.clear();
    wide_.clear();
    const double half_diagonal = std::hypot(view.width, view.height) / 2;
    const FloatExp radius =
        Delta<FloatExp>::FromMpfr(PixelSpacing(view, 64).get()) * FloatExp(half_diagonal);
    radius2_ = radius * radius;
    derivative_ = {};
    last_ = {};
    period_ = 0;
  }

  void Keep(mpfr_srcptr x, mpfr_srcptr y) {
    const auto add = [x, y]<class T>(std::vector<Complex<T>>& orbit) {
      orbit.push_back({Delta<T>::FromMpfr(x), Delta<T>::FromMpfr(y)});
    };
    const std::size_t n = steps_->Length();  // this is Z_n
    if (kind_ == DeltaKind::Double) add(doubles_);
    const bool fallback = kind_ == DeltaKind::Double || kind_ == DeltaKind::Scaled;
    if (kind_ == DeltaKind::Extended || (fallback && extended_.size() < kFallbackIterations)) {
      add(extended_);
    }
    if (kind_ == DeltaKind::Wide || kind_ == DeltaKind::Scaled) add(wide_);
    const Complex<FloatExp> z{Delta<FloatExp>::FromMpfr(x), Delta<FloatExp>::FromMpfr(y)};
    if (n > 0) {
      // dZ_n = 2 Z_{n-1} dZ_{n-1} + 1
      derivative_ = Complex<FloatExp>{last_.re + last_.re, last_.im + last_.im} * derivative_ +
                    Complex<FloatExp>{FloatExp(1.0), FloatExp(0.0)};
      const FloatExp disc2 = radius2_ * Norm(derivative_);
      if (period_ == 0 && Norm(z) < disc2 && disc2 < FloatExp(0x1p-40)) period_ = n;
    }
    last_ = z;
  }

  mpfr_prec_t bits_ = 0;
  DeltaKind kind_ = DeltaKind::Double;
  std::optional<OrbitSteps> steps_;
  std::vector<Complex<double>> doubles_;
  std::vector<Complex<long double>> extended_;
  std::vector<Complex<FloatExp>> wide_;
  FloatExp radius2_;
  Complex<FloatExp> derivative_;
  Complex<FloatExp> last_;
  std::size_t period_ = 0;
};

}  // namespace

std::vector<std::pair<int, int>> ProbePixels(int width, int height) {
  const long pixels = static_cast<long>(width) * height;
  const long wanted = std::clamp(pixels / kOnePixelIn, std::min(pixels, kAllUpTo), kMostProbes);
  const double side = std::sqrt(static_cast<double>(wanted) / static_cast<double>(pixels));
  const int columns = std::clamp(static_cast<int>(std::lround(width * side)), 1, width);
  const int rows = std::clamp(static_cast<int>(std::lround(height * side)), 1, height);
  std::vector<std::pair<int, int>> probes;
  probes.reserve(static_cast<std::size_t>(columns) * rows);
  for (int gy = 0; gy < rows; ++gy) {
    for (int gx = 0; gx < columns; ++gx) {
      probes.emplace_back(static_cast<int>((2LL * gx + 1) * width / (2 * columns)),
                          static_cast<int>((2LL * gy + 1) * height / (2 * rows)));
    }
  }
  return probes;
}

IterationChoice ChooseIterations(const ExactRegion& region, int width, int height, uint32_t most,
                                 int threads, const std::function<void(uint32_t)>& probing,
                                 const StopFlag* stop) {
  const auto probes = ProbePixels(width, height);
  const double pixels = static_cast<double>(width) * height;
  std::vector<uint32_t> counts(probes.size(), 0);
  ProbeReference reference;
  uint32_t before = 0;
  for (uint32_t limit = kFirstLimit;;) {
    probing(limit);
    const DeepView view{region, width, height, limit};
    const DeepPicture picture = reference.Picture(view, stop);
    // A probe that escaped below the last limit keeps its count.
    RunTasks(
        static_cast<int>(probes.size()), threads,
        [&](int k) {
          if (counts[k] != before) return;
          const auto [i, j] = probes[k];
          const std::optional<PixelCount> sure = picture.PerturbedCount(i, j, stop);
          counts[k] =
              sure ? sure->count : ProbeOrbit(view, i, j, CheckBits(picture.Bits()), stop).count;
        },
        [](int) {});
    before = limit;
    const auto escaped = static_cast<std::size_t>(
        std::count_if(counts.begin(), counts.end(), [limit](uint32_t c) { return c < limit; }));
    const bool hardly_any = escaped * 100 < std::max<std::size_t>(probes.size(), 100);
    const uint64_t enough = LeastEnough(counts, limit, most, pixels);
    // Where hardly any probe escaped, their counts tell nothing until the
    // nine pixels' orbits are settled.
    const bool blind = hardly_any && !WitnessesSettled(view, reference.Period(), threads, stop);
    if (enough != 0 && enough * 8 <= limit && !blind) {
      const auto finding =
          escaped == 0 ? IterationChoice::Finding::Inside : IterationChoice::Finding::Enough;
      return {static_cast<uint32_t>(enough), finding, limit};
    }
    if (limit / 8 >= most || limit == kMaxIterations) {
      return {most, IterationChoice::Finding::Beyond, limit};
    }
    // The next limit tells whether the least N so far is enough: the probes
    // that reach it must be seen up to 8 N.
    const uint64_t next =
        enough != 0 && !blind ? std::max(enough * 8, uint64_t{limit} + 1) : uint64_t{limit} * 2;
    limit = static_cast<uint32_t>(std::min<uint64_t>(next, kMaxIterations));
  }
}

}  // namespace cardioid::deep
