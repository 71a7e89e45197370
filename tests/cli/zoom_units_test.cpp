// zoom's views and frames: keyframes halving the Height down to the target,
// frames between them without a jump where one pair of keyframes gives way
// to the next, keyframes kept in files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cli/keyframe_file.h"
#include "cli/zoom_frames.h"
#include "cli/zoom_plan.h"
#include "platform/program_exit.h"
#include "support/session.h"

namespace cardioid {
namespace {

TEST(ZoomPlan, KeyframesHalveTheHeightDownToTheTarget) {
  struct Case {
    const char* target_height;
    const char* start;
    int keyframes;
  };
  for (const Case& c : {Case{"0.5", "4", 4}, Case{"0.49", "4", 5}, Case{"1e-100", "4", 336},
                        Case{"3.9", "4", 2}, Case{"1", "2.5", 3}}) {
    const deep::ExactRegion target{"-0.75", "0.1", c.target_height};
    const ZoomPlan plan(target, c.start, 10);
    EXPECT_EQ(plan.Keyframes(), c.keyframes) << c.target_height;
    EXPECT_EQ(plan.KeyframeRegion(0).height, ZoomPlan(target, c.start, 2).KeyframeRegion(0).height);
    EXPECT_EQ(plan.FrameRegion(9), target);
    EXPECT_EQ(plan.FrameDepth(0), 0);
    EXPECT_EQ(plan.FrameDepth(9), ZoomPlan::Doublings(target, c.start));
    for (int t = 0; t < 10; ++t) {
      const int k = plan.ShallowerKeyframe(t);
      EXPECT_GE(plan.FrameDepth(t), k);
      EXPECT_LE(plan.FrameDepth(t), k + 1);
      EXPECT_LT(k + 1, plan.Keyframes());
    }
  }
  const ZoomPlan plan({"0", "0", "0.5"}, "4", 4);
  EXPECT_EQ(plan.KeyframeRegion(3), (deep::ExactRegion{"0", "0", "5e-1"}));
  EXPECT_EQ(plan.FrameRegion(1).height, "2e0");  // a doubling a frame
}

// A keyframe of Height 2^-k of a picture whose smooth count varies with the
// point, inside the set in a disk about the centre.
Keyframe Synthetic(int k, int width, int height) {
  Keyframe key{{{"0", "0", "1"}, width, height, 1000}, {}};
  const double step = std::exp2(-k) / height;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const double x = (i - width / 2.0) * step;
      const double y = (j - height / 2.0) * step;
      const double r = std::hypot(x, y);
      if (r < 0.01) {
        key.pixels.push_back({1000, 0});
      } else {
        const double value = 20 + 5 * std::sin(40 * x) + 3 * std::cos(70 * y) - std::log2(r);
        const auto whole = static_cast<uint32_t>(value);
        key.pixels.push_back({whole, static_cast<float>(value - whole)});
      }
    }
  }
  return key;
}

// The mean difference of the smooth counts of two frames, a pixel inside
// the set in one and not the other counting 10.
double Difference(const std::vector<deep::PixelCount>& a, const std::vector<deep::PixelCount>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool inside = a[i].count >= 1000;
    if (inside != (b[i].count >= 1000)) {
      sum += 10;
    } else if (!inside) {
      sum += std::abs(a[i].Smooth() - b[i].Smooth());
    }
  }
  return sum / static_cast<double>(a.size());
}

TEST(ZoomFrames, NoJumpWhereOnePairOfKeyframesGivesWayToTheNext) {
  const int w = 40;
  const int h = 30;
  const Keyframe k0 = Synthetic(0, 2 * w, 2 * h);
  const Keyframe k1 = Synthetic(1, 2 * w, 2 * h);
  const Keyframe k2 = Synthetic(2, 2 * w, 2 * h);
  // The last frame from 0 and 1 is the first from 1 and 2, exactly.
  const auto end = MakeFrame(k0, k1, 1, w, h, 3);
  const auto start = MakeFrame(k1, k2, 0, w, h, 2);
  EXPECT_EQ(Difference(end, start), 0);
  // Neighbouring frames across the change differ no more than neighbours
  // within a pair do.
  const double within =
      Difference(MakeFrame(k0, k1, 0.48, w, h, 1), MakeFrame(k0, k1, 0.5, w, h, 1));
  EXPECT_LT(Difference(MakeFrame(k0, k1, 0.98, w, h, 1), start), 1.5 * within);
  EXPECT_LT(Difference(MakeFrame(k1, k2, 0.02, w, h, 1), start), 1.5 * within);
  // A frame at a keyframe is that keyframe halved: a flat keyframe stays flat.
  Keyframe flat = k0;
  for (deep::PixelCount& p : flat.pixels) p = {7, 0.25F};
  for (const deep::PixelCount& p : MakeFrame(flat, k1, 0, w, h, 1)) {
    EXPECT_EQ(p.count, 7U);
    EXPECT_FLOAT_EQ(p.fraction, 0.25F);
  }
}

// Synthetic's keyframe with shapes: distances and directions that vary
// with the pixel.
Keyframe Shaped(int k, int width, int height) {
  Keyframe key = Synthetic(k, width, height);
  for (std::size_t p = 0; p < key.pixels.size(); ++p) {
    key.distances.push_back(0.5F + static_cast<float>(p % 7) / 4);
    key.directions.push_back(static_cast<float>(p % 5) - 2);
  }
  return key;
}

TEST(ZoomFrames, ShapesAreInFramePixelsAndGoOnWithoutAJumpToTheNextPair) {
  const int w = 40;
  const int h = 30;
  const Keyframe k0 = Shaped(0, 2 * w, 2 * h), k1 = Shaped(1, 2 * w, 2 * h),
                 k2 = Shaped(2, 2 * w, 2 * h);
  const auto end = MakeShapedFrame(k0, k1, 1, w, h, 3);
  const auto start = MakeShapedFrame(k1, k2, 0, w, h, 2);
  const auto counts = MakeFrame(k1, k2, 0, w, h, 1);
  for (std::size_t i = 0; i < start.size(); ++i) {
    ASSERT_EQ(end[i].count, start[i].count);
    ASSERT_EQ(end[i].distance, start[i].distance);
    ASSERT_EQ(end[i].direction, start[i].direction);
    ASSERT_EQ(start[i].count, counts[i].count) << "the counts are MakeFrame's";
    ASSERT_EQ(start[i].fraction, counts[i].fraction);
  }
  // A frame at a keyframe spans two of its pixels: a flat distance halves,
  // a flat direction stays; a quarter of the way to the next, 2^-1/4 of it.
  Keyframe flat = k0;
  for (float& d : flat.distances) d = 3;
  for (float& a : flat.directions) a = 2.5F;
  for (std::size_t p = 0; p < flat.pixels.size(); ++p) flat.pixels[p] = {7, 0.25F};
  for (const deep::ShapedCount& p : MakeShapedFrame(flat, k1, 0, w, h, 1)) {
    ASSERT_FLOAT_EQ(p.distance, 1.5F);
    ASSERT_FLOAT_EQ(p.direction, 2.5F);
  }
  const auto quarter = MakeShapedFrame(flat, flat, 0.25, w, h, 1);
  EXPECT_FLOAT_EQ(quarter[0].distance, static_cast<float>(1.5 * std::exp2(0.25)));
  // Inside the set, no shape.
  Keyframe inside = flat;
  for (deep::PixelCount& p : inside.pixels) p = {1000, 0};
  EXPECT_EQ(MakeShapedFrame(inside, inside, 0.5, w, h, 1)[0].distance, 0);
}

// A shaded keyframe reads back with its shapes, and as less (slope as de,
// either as counts alone); a keyframe holding less than asked for, as one
// made before shades, is refused.
TEST(KeyframeFile, ShadedKeyframesReadBackAndTheUnshadedAreRefusedForAShade) {
  const testing::Session session;
  const Keyframe slope = Shaped(3, 6, 4);
  Keyframe de = slope;
  de.directions.clear();
  SaveKeyframe(session.Path("slope.ckf"), slope);
  SaveKeyframe(session.Path("de.ckf"), de);
  SaveKeyframe(session.Path("none.ckf"), Synthetic(3, 6, 4));
  const auto load = [&](const char* name, ShadeKind shapes) {
    return LoadKeyframe(session.Path(name), slope.view, shapes);
  };
  const std::optional<Keyframe> back = load("slope.ckf", ShadeKind::Slope);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->distances, slope.distances);
  EXPECT_EQ(back->directions, slope.directions);
  EXPECT_EQ(back->pixels[5].count, slope.pixels[5].count);
  EXPECT_EQ(load("slope.ckf", ShadeKind::Distance)->Shapes(), ShadeKind::Distance);
  EXPECT_EQ(load("de.ckf", ShadeKind::Distance)->distances, de.distances);
  EXPECT_EQ(load("de.ckf", ShadeKind::None)->Shapes(), ShadeKind::None);
  EXPECT_EQ(load("none.ckf", ShadeKind::None)->pixels[5].fraction, slope.pixels[5].fraction);
  for (const auto& [name, shapes] :
       {std::pair{"none.ckf", ShadeKind::Distance}, std::pair{"de.ckf", ShadeKind::Slope}}) {
    try {
      load(name, shapes);
      ADD_FAILURE() << name;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_NE(e.message.find("make it again with the shade"), std::string::npos) << e.message;
    }
  }
  deep::DeepView other = slope.view;
  other.iterations = 999;
  EXPECT_THROW(LoadKeyframe(session.Path("slope.ckf"), other, ShadeKind::Slope), ProgramExit);
  std::filesystem::resize_file(session.Path("de.ckf"),
                               std::filesystem::file_size(session.Path("de.ckf")) - 1);
  EXPECT_THROW(load("de.ckf", ShadeKind::Distance), ProgramExit);
}

TEST(KeyframeFile, ReadsBackItsViewAndCountsAndRefusesAnotherView) {
  const testing::Session session;
  const std::string path = session.Path("k.ckf");
  const Keyframe key = Synthetic(3, 6, 4);
  EXPECT_FALSE(LoadKeyframe(path, key.view));
  SaveKeyframe(path, key);
  const std::optional<Keyframe> back = LoadKeyframe(path, key.view);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->pixels.size(), key.pixels.size());
  for (std::size_t i = 0; i < key.pixels.size(); ++i) {
    EXPECT_EQ(back->pixels[i].count, key.pixels[i].count);
    EXPECT_EQ(back->pixels[i].fraction, key.pixels[i].fraction);
  }
  deep::DeepView other = key.view;
  other.iterations = 999;
  EXPECT_THROW(LoadKeyframe(path, other), ProgramExit);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
  EXPECT_THROW(LoadKeyframe(path, key.view), ProgramExit);
}

}  // namespace
}  // namespace cardioid
