#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "deep/lane_job.h"
#include "deep/perturbation.h"

namespace cardioid::deep {

// The widths the processor runs the lane kernel at, widest first: 8 doubles
// with AVX-512, 4 with AVX2. In SSE2 alone two lanes (no blend, no 64-bit
// compare) ran 2.5 times slower than the scalar loop, so there are none.
std::vector<int> LaneWidths();
// The widest of them, the one pictures use; 1 where there is none, and
// pictures count one pixel at a time.
int BestLaneWidth();

// The pixels of a picture in double counted several at once, each lane
// taking the next pixel as its own ends: the counts Perturbation<double>
// gives one by one, from the same orbit and BLA table, and where asked, the
// distance estimates CountWithDistance gives.
class LaneCounter {
 public:
  explicit LaneCounter(const Perturbation<double>& perturbation);

  // The count of each pixel dc of `perturbation` (the one this was made
  // from), `width` (one of LaneWidths) at a time, as Perturbation::Count
  // gives it, with c = (cx, cy) + dc for the smooth count. Gives up
  // (Stopped) once `stop` is set.
  void Count(const Perturbation<double>& perturbation, std::span<const Complex<double>> dc,
             uint32_t limit, double cx, double cy, int width, std::span<PixelCount> out,
             const StopFlag* stop = nullptr) const;

  // The same with each escaped pixel's distance estimate and direction, as
  // Perturbation::CountWithDistance gives them for pixel spacing `step`.
  void CountShaped(const Perturbation<double>& perturbation, std::span<const Complex<double>> dc,
                   uint32_t limit, double cx, double cy, double step, int width,
                   std::span<ShapedCount> out, const StopFlag* stop = nullptr) const;

  std::size_t Bytes() const { return entries_.size() * sizeof(LaneEntry); }

 private:
  // How each pixel dc ended, and its d where `derivative` is given.
  std::vector<LaneEnd> Ends(const Perturbation<double>& perturbation,
                            std::span<const Complex<double>> dc, uint32_t limit, int width,
                            const StopFlag* stop, Complex<double>* derivative = nullptr,
                            double step = 0) const;

  std::vector<LaneEntry> entries_;
};

}  // namespace cardioid::deep
