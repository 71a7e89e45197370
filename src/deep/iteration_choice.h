#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "deep/deep_picture.h"

namespace cardioid::deep {

// The most iterations the automatic choice goes to unless told.
inline constexpr uint32_t kAutomaticMost = 100000000;

// The pixels at which a view's counts are probed: a grid spread evenly over
// the picture, about one pixel in 32 (all of a picture of up to 2048, at
// most 16384), a function of the size alone.
std::vector<std::pair<int, int>> ProbePixels(int width, int height);

// An iteration limit N chosen from a view by its probe pixels, counted from
// the view's own reference with limits L rising from 2048: N is the least of
// a ladder (100, 120, 150, 200, 250, 300, 400, 500, 600, 800, 1000, ...)
// at which, seen with L >= 8 N, few probes reach N and escape below L: at
// most 0.6% of those that escape, and, allowing for the pixels between the
// probes, at most 1% of the picture's pixels. Each next L is 8 times the
// least N the probes allow so far. While hardly any probe has escaped, L
// is doubled until nine pixels spread over the view have escaped, or their
// orbits (in the plain loop) contract as orbits inside the set do, or
// neither grow nor shrink for long. A function of the region and the size
// alone.
struct IterationChoice {
  enum class Finding {
    Enough,
    Inside,  // no probe escaped: the view looks wholly inside the set
    Beyond,  // no N up to the most allowed is enough: N is that most
  };
  uint32_t iterations = 0;
  Finding finding = Finding::Enough;
  uint32_t probed = 0;  // the highest limit the probes were counted with
};

// `probing` hears each limit L as its probes start; gives up (Stopped) once
// `stop` is set.
IterationChoice ChooseIterations(const ExactRegion& region, int width, int height, uint32_t most,
                                 int threads, const std::function<void(uint32_t)>& probing,
                                 const StopFlag* stop = nullptr);

}  // namespace cardioid::deep
