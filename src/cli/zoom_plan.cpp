/*
 * Works out which regions a zoom video renders, from the target, the start Height and the frame
 * count. The constructor fixes the depth and keyframe count that later calls rely on; Heights stay
 * decimal text, parsed afresh at 256 bits for each use.
 */
#include "cli/zoom_plan.h"

#include <algorithm>
#include <cmath>

#include "deep/mp_real.h"
#include "deep/view_geometry.h"

namespace cardioid {

namespace {

constexpr int kHeightDigits = 24;

// Far more bits than the Heights' 24 digits, so that halving and scaling
// them leaves those digits exact.
constexpr mpfr_prec_t kHeightBits = 256;

deep::MpReal Height(const std::string& text) {
  deep::MpReal h(kHeightBits);
  deep::SetDecimal(h.get(), text);
  return h;
}

}  // namespace

// Divides in MPFR, so only the logarithm must fit a double, however deep the target.
double ZoomPlan::Doublings(const deep::ExactRegion& target, const std::string& start_height) {
  deep::MpReal ratio = Height(start_height);
  mpfr_div(ratio.get(), ratio.get(), Height(target.height).get(), MPFR_RNDN);
  mpfr_log2(ratio.get(), ratio.get(), MPFR_RNDN);
  return mpfr_get_d(ratio.get(), MPFR_RNDN);
}

ZoomPlan::ZoomPlan(const deep::ExactRegion& target, const std::string& start_height, int frames)
    : target_(target),
      start_(start_height),
      doublings_(Doublings(target, start_height)),
      frames_(frames) {
  // The fewest halvings that reach the target's Height, found exactly.
  const deep::MpReal goal = Height(target.height);
  deep::MpReal h = Height(start_height);
  int k = 0;
  // Start 4 and goal 1 give 4, 2, 1: k = 2, three keyframes; goal 0.9 takes one more.
  while (mpfr_cmp(h.get(), goal.get()) > 0) {
    mpfr_div_2ui(h.get(), h.get(), 1, MPFR_RNDN);
    ++k;
  }
  keyframes_ = k + 1;
}

deep::ExactRegion ZoomPlan::KeyframeRegion(int k) const {
  deep::MpReal h = Height(start_);
  mpfr_div_2ui(h.get(), h.get(), static_cast<unsigned long>(k), MPFR_RNDN);
  return {target_.cx, target_.cy, deep::ScientificText(h.get(), kHeightDigits)};
}

double ZoomPlan::FrameDepth(int t) const {
  if (t == frames_ - 1) return doublings_;
  return doublings_ * t / (frames_ - 1);
}

deep::ExactRegion ZoomPlan::FrameRegion(int t) const {
  // The target's own text, free of the rounding that a depth in doubles brings.
  if (t == frames_ - 1) return target_;
  deep::MpReal scale(kHeightBits);
  mpfr_set_d(scale.get(), -FrameDepth(t), MPFR_RNDN);
  mpfr_exp2(scale.get(), scale.get(), MPFR_RNDN);
  mpfr_mul(scale.get(), scale.get(), Height(start_).get(), MPFR_RNDN);
  return {target_.cx, target_.cy, deep::ScientificText(scale.get(), kHeightDigits)};
}

int ZoomPlan::ShallowerKeyframe(int t) const {
  // At a whole depth of 2 with three keyframes, floor gives 2; the clamp gives 1, so keyframe 2
  // remains as the deeper partner.
  return std::clamp(static_cast<int>(std::floor(FrameDepth(t))), 0, keyframes_ - 2);
}

}  // namespace cardioid
