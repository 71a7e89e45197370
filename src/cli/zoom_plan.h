#pragma once

#include <cstdint>
#include <string>

#include "deep/deep_picture.h"
#include "deep/exact_region.h"

namespace cardioid {

// The views of a zoom video, all centred on the target: keyframes k = 0..K
// of Height start / 2^k, the last at the target's Height or below, and
// frames t = 0..N-1 evenly spaced in depth (doublings of the Height from
// the start), the first at the start and the last the target itself.
//
// Keyframes are kKeyframeMargin times the video's size, so that every frame
// between keyframes k and k + 1 takes each of its pixels from 1 to 2 pixels
// of keyframe k (or 2 to 4 of k + 1), never from less than one: no frame is
// an upscaled picture.
inline constexpr int kKeyframeMargin = 2;

class ZoomPlan {
 public:
  // `start_height` must be above the target's Height; `frames` at least 2.
  ZoomPlan(const deep::ExactRegion& target, const std::string& start_height, int frames);
  // The doublings from the start Height to the target's.
  static double Doublings(const deep::ExactRegion& target, const std::string& start_height);

  int Keyframes() const { return keyframes_; }  // K + 1
  int Frames() const { return frames_; }
  // Keyframe k's region (its Height with 24 significant digits).
  deep::ExactRegion KeyframeRegion(int k) const;
  // Frame t's depth in doublings from the start.
  double FrameDepth(int t) const;
  // Frame t's region, as render would be told it.
  deep::ExactRegion FrameRegion(int t) const;
  // The keyframe just shallower than (or at) frame t; the frame lies between
  // it and the next one.
  int ShallowerKeyframe(int t) const;

 private:
  deep::ExactRegion target_;
  std::string start_;
  double doublings_;
  int keyframes_;
  int frames_;
};

}  // namespace cardioid
