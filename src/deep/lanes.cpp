/*
 * Counts the pixels of a picture several at a time on the processor's vector units. The
 * constructor lays out one entry per orbit point, and Ends bundles those entries with the orbit,
 * the skip levels and the pixel differences into a LaneJob for the kernel of the chosen width.
 * Count and CountShaped then turn each raw end into a result with the same static functions the
 * scalar path uses.
 */
#include "deep/lanes.h"

#include <cmath>
#include <stdexcept>

namespace cardioid::deep {

std::vector<int> LaneWidths() {
  std::vector<int> widths;
  if (__builtin_cpu_supports("avx512f")) widths.push_back(8);
  if (__builtin_cpu_supports("avx2")) widths.push_back(4);
  return widths;
}

int BestLaneWidth() {
  // Worked out once, on the first call. The empty test must come first, since front() of an empty
  // vector is undefined.
  static const int width = LaneWidths().empty() ? 1 : LaneWidths().front();
  return width;
}

LaneCounter::LaneCounter(const Perturbation<double>& perturbation) {
  const std::vector<Complex<double>>& orbit = perturbation.Orbit();
  entries_.reserve(orbit.size());
  // As Advance computes it, T(2 eps) Sqrt(Norm(Z_m)), or 0 in an exact orbit.
  for (const Complex<double>& z : orbit) {
    // The second value, 0, stays wherever no first-level skip starts: |z|^2 < 0 never holds, so
    // such an entry admits no skip.
    entries_.push_back({perturbation.Exact() ? 0 : 0x1p-52 * std::sqrt(Norm(z)), 0});
  }
  // The skips of the first level start at 1 + k 2^kFirstLevel.
  const auto& levels = perturbation.Bla().Levels();
  if (levels.empty()) return;
  for (std::size_t k = 0; k < levels[0].size(); ++k) {
    // Stays in range because FirstLevel keeps a skip only if its start plus its length is below
    // the orbit's size.
    entries_[1 + (k << Delta<double>::kFirstLevel)].first_radius2 = levels[0][k].radius2;
  }
}

std::vector<LaneEnd> LaneCounter::Ends(const Perturbation<double>& perturbation,
                                       std::span<const Complex<double>> dc, uint32_t limit,
                                       int width, const StopFlag* stop, Complex<double>* derivative,
                                       double step) const {
  // These are views into the table, not copies, so both `levels` and the perturbation must outlive
  // the kernel's run.
  std::vector<LaneLevel> levels;
  for (const std::vector<BlaStep<double>>& level : perturbation.Bla().Levels()) {
    levels.push_back({level.data(), level.size()});
  }
  std::vector<LaneEnd> ends(dc.size());
  const LaneJob job{perturbation.Orbit().data(),
                    entries_.data(),
                    perturbation.Exact(),
                    perturbation.Orbit().size(),
                    levels.data(),
                    static_cast<int>(levels.size()),
                    Delta<double>::kFirstLevel,
                    dc.data(),
                    dc.size(),
                    limit,
                    ends.data(),
                    stop,
                    derivative,
                    step};
  // Width 1, BestLaneWidth's answer where there are no lanes, throws here too, so callers must
  // take the scalar path themselves.
  const bool done = width == 8   ? CountLanes8(job)
                    : width == 4 ? CountLanes4(job)
                                 : throw std::invalid_argument("no such lane width");
  if (!done) throw Stopped();
  return ends;
}

void LaneCounter::Count(const Perturbation<double>& perturbation,
                        std::span<const Complex<double>> dc, uint32_t limit, double cx, double cy,
                        int width, std::span<PixelCount> out, const StopFlag* stop) const {
  const std::vector<LaneEnd> ends = Ends(perturbation, dc, limit, width, stop);
  for (std::size_t k = 0; k < dc.size(); ++k) {
    const LaneEnd& end = ends[k];
    // An unsure pixel comes out with count 0, to be counted again in more precision. `out` needs
    // room for dc.size() results; nothing checks it.
    out[k] = Perturbation<double>::Finish(end.unsure, end.n, {end.zr, end.zi}, limit, cx + dc[k].re,
                                          cy + dc[k].im);
  }
}

void LaneCounter::CountShaped(const Perturbation<double>& perturbation,
                              std::span<const Complex<double>> dc, uint32_t limit, double cx,
                              double cy, double step, int width, std::span<ShapedCount> out,
                              const StopFlag* stop) const {
  std::vector<Complex<double>> derivative(dc.size());
  const std::vector<LaneEnd> ends =
      Ends(perturbation, dc, limit, width, stop, derivative.data(), step);
  for (std::size_t k = 0; k < dc.size(); ++k) {
    const LaneEnd& end = ends[k];
    out[k] = Perturbation<double>::Shaped(end.unsure, end.n, {end.zr, end.zi}, derivative[k], limit,
                                          cx + dc[k].re, cy + dc[k].im, step);
  }
}

}  // namespace cardioid::deep
