#pragma once

#include <cstdint>
#include <vector>

#include "deep/deep_picture.h"
#include "image/picture_colors.h"

namespace cardioid {

// A keyframe: its view and every pixel's count, row by row.
struct Keyframe {
  deep::DeepView view;
  std::vector<deep::PixelCount> pixels;
  // For a shaded video, each pixel's distance estimate in the keyframe's
  // pixels, and for slope its direction; empty otherwise.
  std::vector<float> distances{};
  std::vector<float> directions{};

  // What it keeps of its pixels' shapes.
  ShadeKind Shapes() const {
    if (distances.empty()) return ShadeKind::None;
    return directions.empty() ? ShadeKind::Distance : ShadeKind::Slope;
  }
};

// Frame pixels of a `width` x `height` frame made from keyframe `shallow`
// (Height H, centred where the frame is) and `deep` (Height H / 2), the frame
// of Height H / 2^fraction, 0 <= fraction <= 1. Each keyframe is resampled
// with a tent filter as wide as a frame pixel (no aliasing when shrinking),
// in smooth counts: a pixel is inside the set where most of its weight is,
// else the weighted mean of the outside counts. Where the deep keyframe
// covers the pixel, its value is blended over the shallow one's by
// `fraction`, so that a frame at a keyframe is that keyframe alone and the
// change to the next pair of keyframes is seamless. Rows on `threads`
// threads.
std::vector<deep::PixelCount> MakeFrame(const Keyframe& shallow, const Keyframe& deep,
                                        double fraction, int width, int height, int threads);

// The same frame with each escaped pixel's shape, from keyframes that keep
// `shapes` (de or slope): the distance the mean of the escaped taps' by the
// same weights, each in frame pixels (a keyframe's distance over the
// keyframe pixels a frame pixel spans), and the direction that of the mean
// of the taps' unit vectors, so that the shade runs on as smoothly as the
// counts from one keyframe to the next.
std::vector<deep::ShapedCount> MakeShapedFrame(const Keyframe& shallow, const Keyframe& deep,
                                               double fraction, int width, int height, int threads);

}  // namespace cardioid
