#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "deep/deep_picture.h"

namespace cardioid::deep {

// What checked a picture: `checked` sample pixels recomputed by the plain
// loop at `bits`, `agreed` of them with the same count.
struct Verification {
  int checked = 0;
  int agreed = 0;
  mpfr_prec_t bits = 0;
  bool budget = false;  // the budget chose how many, not the caller

  bool Agrees() const { return agreed == checked; }
  // "64/64 at 712 bits", or "23/23 at 712 bits, budget"
  std::string Text() const;
  // "1 of 64 pixels checked differ from the plain loop at 712 bits"
  std::string Difference() const;
};

// The pixels checked of a view: `count` of them, half spread evenly over the
// picture and half where counts change between neighbours of a grid of the
// picture's pixels (the boundary, where rounding decides most), no pixel
// twice. The picture's own counts of the grid choose them, so the same view
// gets the same sample whatever rows are rendered. Gives up (Stopped) once
// `stop` is set.
std::vector<std::pair<int, int>> SamplePixels(const DeepPicture& picture, int count, int threads,
                                              const StopFlag* stop);

// Recomputes the sample with the plain loop at `bits`, but for the pixels
// whose plain counts are `known`, and compares counts; `checked` hears the
// pixels done now and then.
Verification Verify(const DeepPicture& picture, std::span<const std::pair<int, int>> sample,
                    mpfr_prec_t bits, int threads, const std::function<void(int)>& checked,
                    const StopFlag* stop = nullptr,
                    const std::map<std::pair<int, int>, uint32_t>& known = {});

// Stages of making a picture, for progress.
struct DeepProgress {
  std::function<void(uint64_t)> orbit;     // reference iterations done
  std::function<void(int, int)> checking;  // sample pixels checked of all
  const StopFlag* stop = nullptr;          // when set, the making gives up (Stopped)
};

// The pixels a view's check takes when the caller names no number: as many
// as fit in a quarter of the render's work, 8 at least and 64 at most. Work
// is estimated, never measured: the reference orbit and the plain loop's
// pixels as MPFR iterations at their precisions (every pixel taken to run to
// the limit), the rows as hardware passes. So the number is a function of
// the view alone, the same for every strip of a render, on every machine.
int BudgetPixels(const DeepView& view);

// A picture whose sample agrees with the plain loop: from the rule's
// precision and type (or from `loaded`), checked with `verify` pixels (or,
// without, with BudgetPixels of the view); where
// one differs, the precision is raised by half, and from the second time on
// the type widened, up to three tries. The last try stands, with what its
// check found: a picture that still disagrees is one its callers know to be
// wrong.
struct CheckedPicture {
  DeepPicture picture;
  Verification verification;
};
CheckedPicture MakeCheckedPicture(const DeepView& view, std::optional<int> verify, int threads,
                                  std::optional<DeepPicture> loaded, const DeepProgress& progress);

// The precisions and types MakeCheckedPicture tries a view's reference at,
// in order, when it makes the reference itself: those a reference saved of
// its picture can have.
std::vector<OrbitPrecision> Tries(const DeepView& view);

// Counts rows [first, end) of the picture on `threads` threads and hands
// each to `row` in order, on the calling thread; `progress` hears the pixels
// done. Rows are made in bands, so that memory stays small at any size, and a
// band's rows are handed on while the next band is counted. Gives up
// (Stopped) once `stop` is set.
void CountRows(const DeepPicture& picture, int first, int end, int threads,
               const std::function<void(std::span<const PixelCount>)>& row,
               const std::function<void(long long)>& progress, const StopFlag* stop = nullptr);
// The same with each pixel's distance estimate and direction.
void CountShapedRows(const DeepPicture& picture, int first, int end, int threads,
                     const std::function<void(std::span<const ShapedCount>)>& row,
                     const std::function<void(long long)>& progress,
                     const StopFlag* stop = nullptr);

}  // namespace cardioid::deep
