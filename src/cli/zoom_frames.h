#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "deep/deep_picture.h"

namespace cardioid {

// A keyframe: its view and every pixel's count, row by row.
struct Keyframe {
  deep::DeepView view;
  std::vector<deep::PixelCount> pixels;
};

// A keyframe as frames take it, made once for all the frames it is in:
// each pixel's share outside the set (1 or 0), and its smooth count where
// it is outside (0 inside), row by row.
class FrameSource {
 public:
  struct Sample {
    double value;
    double outside;
  };

  explicit FrameSource(const Keyframe& key);
  const deep::DeepView& View() const { return view_; }
  const Sample* Row(int j) const {
    return samples_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(view_.width);
  }

 private:
  deep::DeepView view_;
  std::vector<Sample> samples_;
};

// Frame pixels of a `width` x `height` frame made from keyframe `shallow`
// (Height H, centred where the frame is) and `deep` (Height H / 2), the frame
// of Height H / 2^fraction, 0 <= fraction <= 1. Each keyframe is resampled
// with a tent filter as wide as a frame pixel (no aliasing when shrinking),
// in smooth counts: a pixel is inside the set where most of its weight is,
// else the weighted mean of the outside counts. Where the deep keyframe
// covers the pixel, its value is blended over the shallow one's by
// `fraction`, so that a frame at a keyframe is that keyframe alone and the
// change to the next pair of keyframes is seamless. Bands of rows on
// `threads` threads; `made`, where given, hears each band as it is made, on
// the thread that made it: its first row and its pixels.
std::vector<deep::PixelCount> MakeFrame(
    const FrameSource& shallow, const FrameSource& deep, double fraction, int width, int height,
    int threads, const std::function<void(int, std::span<const deep::PixelCount>)>& made = {});

// The iteration limit of that frame: where the deeper keyframe takes part,
// the higher of the two (the deeper one's, limits rising along a zoom),
// else the shallower one's. The frame's pixels inside the set have it as
// their count, and those outside a count below it.
uint32_t FrameIterations(const FrameSource& shallow, const FrameSource& deep, double fraction);

}  // namespace cardioid
