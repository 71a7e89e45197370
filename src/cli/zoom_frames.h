#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "deep/deep_picture.h"
#include "image/picture_colors.h"

namespace cardioid {

// A keyframe: its view and every pixel's count, row by row; for a shaded
// video each pixel's distance estimate in the keyframe's pixels, and for
// slope its direction (empty otherwise).
struct Keyframe {
  deep::DeepView view;
  std::vector<deep::PixelCount> pixels;
  std::vector<float> distances{};
  std::vector<float> directions{};

  // What it keeps of its pixels' shapes.
  ShadeKind Shapes() const {
    if (distances.empty()) return ShadeKind::None;
    return directions.empty() ? ShadeKind::Distance : ShadeKind::Slope;
  }
};

// A keyframe's pixels as frames take them, one Sample each, made once for all
// the frames it is in, row by row.
template <class Sample>
class KeyframeSamples {
 public:
  const deep::DeepView& View() const { return view_; }
  const Sample* Row(int j) const {
    return samples_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(view_.width);
  }

 protected:
  explicit KeyframeSamples(const deep::DeepView& view) : view_(view) {}

  deep::DeepView view_;
  std::vector<Sample> samples_;
};

// Each pixel's share outside the set (1 or 0), and its smooth count where it
// is outside (0 inside).
struct CountSample {
  double value;
  double outside;
};

// A keyframe as frames take it.
class FrameSource : public KeyframeSamples<CountSample> {
 public:
  using Sample = CountSample;
  explicit FrameSource(const Keyframe& key);
};

// Each pixel's share outside the set (1 or 0), and where it is outside (0s
// inside) its distance estimate and the unit vector of its direction, in
// floats (the distances' own type) to hold a large keyframe's in half the
// memory.
struct ShapeSample {
  float outside;
  float distance;
  float x;
  float y;
};

// A shaded keyframe as frames take it, beside its FrameSource.
class ShapeSource : public KeyframeSamples<ShapeSample> {
 public:
  using Sample = ShapeSample;
  explicit ShapeSource(const Keyframe& key);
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

// The same frame with each escaped pixel's shape, from the shapes of the
// same keyframes: its counts MakeFrame's; its distance the mean of the
// taps' outside the set by the smooth counts' own weights, each taken to
// frame pixels (a keyframe's distance over the keyframe pixels a frame
// pixel spans); its direction that of the mean of the taps' unit vectors.
// So the shade goes on from one pair of keyframes to the next as smoothly
// as the counts.
std::vector<deep::ShapedCount> MakeShapedFrame(
    const FrameSource& shallow, const FrameSource& deep, const ShapeSource& shallow_shapes,
    const ShapeSource& deep_shapes, double fraction, int width, int height, int threads,
    const std::function<void(int, std::span<const deep::ShapedCount>)>& made = {});

// The iteration limit of that frame: where the deeper keyframe takes part,
// the higher of the two (the deeper one's, limits rising along a zoom),
// else the shallower one's. The frame's pixels inside the set have it as
// their count, and those outside a count below it.
uint32_t FrameIterations(const FrameSource& shallow, const FrameSource& deep, double fraction);

}  // namespace cardioid
