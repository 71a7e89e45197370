// The window's frames: a new view's frame is the old one moved and scaled in
// place, pixel for pixel as a resampling into a second buffer would make it,
// whatever the move; what was drawn over the frame is not carried along.
#include "explore/frames.h"

#include <gtest/gtest.h>

#include <cmath>

#include "deep/view_geometry.h"

namespace cardioid::explore {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 60;

View ViewOf(const deep::ExactRegion& region) {
  View view;
  view.region = *RegionOfText(region.Text()).first;
  view.width = kWidth;
  view.height = kHeight;
  view.automatic = false;
  return view;
}

uint32_t At(const std::vector<uint32_t>& pixels, int i, int j) {
  return pixels[static_cast<std::size_t>(j) * kWidth + i];
}

TEST(ExploreFrames, ANewViewsFrameIsTheOldMovedAndScaledInPlace) {
  const View start = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
  const deep::DeepView d = start.Deep();
  const struct {
    const char* move;
    deep::ExactRegion to;
  } moves[] = {
      {"pan right and up", deep::Panned(d, 7, -5)},
      {"pan left and down", deep::Panned(d, -30, 12)},
      {"in about the centre", deep::Zoomed(d, {48, 30}, 1)},
      {"in about a corner", deep::Zoomed(d, {3, 57}, 3)},
      {"out about a point", deep::Zoomed(d, {70, 12}, -1)},
      {"far out", deep::Zoomed(d, {20, 20}, -6)},
      {"a rectangle", deep::Framed(d, {10, 5}, {50, 40})},
      {"elsewhere, larger", deep::ParseExactRegion("-0.70,0.05,0.1")},
      {"elsewhere, smaller", deep::ParseExactRegion("-0.80,0.2,2")},
  };
  const Coloring coloring;
  for (const auto& [move, to] : moves) {
    std::vector<uint32_t> pixels(std::size_t{kWidth} * kHeight);
    const FrameBuffer frame{
        reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4, kWidth, kHeight, {}};
    Frames frames;
    const Picture nothing(start, false);  // no pixel done: the frame is the backdrop
    frames.Compose(frame, nothing, coloring, 2);
    // Every pixel different: its index.
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint32_t>(k + 1);
    const std::vector<uint32_t> before = pixels;
    // Drawn over, as the window's text is: not carried along.
    frames.Cover(frame, 0, 50, 40, 10);
    for (int j = 50; j < 60; ++j) {
      for (int i = 0; i < 40; ++i) frame.Put(frame.Row(j), i, 0xFFFFFF);
    }
    const View next = ViewOf(to);
    frames.Follow(frame, start, next);
    const deep::Placement p = deep::PlacementOf(start.Deep(), next.Deep());
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const double u = std::floor((i + 0.5 - p.x) / p.scale);
        const double v = std::floor((j + 0.5 - p.y) / p.scale);
        const bool inside = u >= 0 && u < kWidth && v >= 0 && v < kHeight;
        const uint32_t expected =
            inside ? At(before, static_cast<int>(u), static_cast<int>(v)) : uint32_t{0};
        ASSERT_EQ(At(pixels, i, j), expected) << move << " at " << i << ", " << j;
      }
    }
  }
}

}  // namespace
}  // namespace cardioid::explore
