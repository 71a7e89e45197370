// zoom's views and frames: keyframes halving the Height down to the target,
// frames between them without a jump where one pair of keyframes gives way
// to the next, keyframes kept in files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>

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
  const FrameSource k0(Synthetic(0, 2 * w, 2 * h));
  const FrameSource k1(Synthetic(1, 2 * w, 2 * h));
  const FrameSource k2(Synthetic(2, 2 * w, 2 * h));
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
  Keyframe flat = Synthetic(0, 2 * w, 2 * h);
  for (deep::PixelCount& p : flat.pixels) p = {7, 0.25F};
  for (const deep::PixelCount& p : MakeFrame(FrameSource(flat), k1, 0, w, h, 1)) {
    EXPECT_EQ(p.count, 7U);
    EXPECT_FLOAT_EQ(p.fraction, 0.25F);
  }
}

// Limits rise along a zoom: a frame the deeper keyframe takes part in has
// its limit, its counts above the shallower one's limit kept.
TEST(ZoomFrames, AFrameTakesTheDeeperKeyframesLimitWhereItTakesPart) {
  const int w = 40;
  const int h = 30;
  const FrameSource shallow(Synthetic(0, 2 * w, 2 * h));
  Keyframe raised = Synthetic(1, 2 * w, 2 * h);
  raised.view.iterations = 3000;
  for (deep::PixelCount& p : raised.pixels) p.count += 2000;
  const FrameSource deep(raised);
  EXPECT_EQ(FrameIterations(shallow, deep, 0), 1000U);
  EXPECT_EQ(FrameIterations(shallow, deep, 0.5), 3000U);
  // Where the deeper keyframe covers the frame, its counts are blended in,
  // above the shallower limit and below the deeper.
  const std::vector<deep::PixelCount> frame = MakeFrame(shallow, deep, 0.5, w, h, 2);
  const deep::PixelCount& centre = frame[static_cast<std::size_t>(h / 2) * w + w / 2 + 4];
  EXPECT_GT(centre.count, 1000U);
  EXPECT_LT(centre.count, 3000U);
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

std::vector<deep::ShapedCount> ShapedFrame(const Keyframe& shallow, const Keyframe& deep,
                                           double fraction, int width, int height, int threads) {
  return MakeShapedFrame(FrameSource(shallow), FrameSource(deep), ShapeSource(shallow),
                         ShapeSource(deep), fraction, width, height, threads);
}

TEST(ZoomFrames, ShapesAreInFramePixelsAndGoOnWithoutAJumpToTheNextPair) {
  const int w = 40;
  const int h = 30;
  const Keyframe k0 = Shaped(0, 2 * w, 2 * h);
  const Keyframe k1 = Shaped(1, 2 * w, 2 * h);
  const Keyframe k2 = Shaped(2, 2 * w, 2 * h);
  const auto end = ShapedFrame(k0, k1, 1, w, h, 3);
  const auto start = ShapedFrame(k1, k2, 0, w, h, 2);
  const auto counts = MakeFrame(FrameSource(k1), FrameSource(k2), 0, w, h, 1);
  int inside = 0;
  for (std::size_t i = 0; i < start.size(); ++i) {
    ASSERT_EQ(end[i].count, start[i].count);
    ASSERT_EQ(end[i].distance, start[i].distance);
    ASSERT_EQ(end[i].direction, start[i].direction);
    ASSERT_EQ(start[i].count, counts[i].count) << "the counts are MakeFrame's";
    ASSERT_EQ(start[i].fraction, counts[i].fraction);
    if (start[i].count >= 1000) {
      ++inside;
      EXPECT_EQ(start[i].distance, 0);
    }
  }
  EXPECT_GT(inside, 0);
  // The same field of distances at every depth is twice as many pixels in
  // the deeper keyframe; a frame pixel spans two of the shallower one's at
  // its Height, and 2 2^-1/4 a quarter of the way on, over the centre
  // blended with the deeper one's 4 2^-1/4: the same distance in frame
  // pixels everywhere. A flat direction stays.
  Keyframe flat = k0;
  for (float& d : flat.distances) d = 3;
  for (float& a : flat.directions) a = 2.5F;
  for (deep::PixelCount& p : flat.pixels) p = {7, 0.25F};
  Keyframe deeper = flat;
  for (float& d : deeper.distances) d = 6;
  for (const deep::ShapedCount& p : ShapedFrame(flat, deeper, 0, w, h, 1)) {
    ASSERT_FLOAT_EQ(p.distance, 1.5F);
    ASSERT_FLOAT_EQ(p.direction, 2.5F);
  }
  for (const deep::ShapedCount& p : ShapedFrame(flat, deeper, 0.25, w, h, 2)) {
    ASSERT_FLOAT_EQ(p.distance, static_cast<float>(1.5 * std::exp2(0.25)));
  }
  // Directions either side of pi meet at pi, not at 0, their mean.
  Keyframe turned = flat;
  for (std::size_t p = 0; p < turned.directions.size(); ++p) {
    turned.directions[p] = p % 2 == 0 ? 3.1F : -3.1F;
  }
  EXPECT_NEAR(std::abs(ShapedFrame(turned, turned, 0, w, h, 1)[w + 1].direction), 3.1416, 0.01);
}

void ExpectSameCounts(const std::optional<Keyframe>& back, const Keyframe& key) {
  ASSERT_TRUE(back);
  ASSERT_EQ(back->pixels.size(), key.pixels.size());
  for (std::size_t i = 0; i < key.pixels.size(); ++i) {
    EXPECT_EQ(back->pixels[i].count, key.pixels[i].count);
    EXPECT_EQ(back->pixels[i].fraction, key.pixels[i].fraction);
  }
}

TEST(KeyframeFile, ReadsBackItsViewAndCountsAndRefusesAnotherViewOrDamage) {
  const testing::Session session;
  const std::string path = session.Path("k.ckf");
  const Keyframe key = Synthetic(3, 60, 40);
  EXPECT_FALSE(LoadKeyframe(path, key.view));
  SaveKeyframe(path, key);
  EXPECT_LT(std::filesystem::file_size(path), key.pixels.size() * 8 / 2);
  ExpectSameCounts(LoadKeyframe(path, key.view), key);
  deep::DeepView other = key.view;
  other.iterations = 999;
  EXPECT_THROW(LoadKeyframe(path, other), ProgramExit);

  const std::string saved = session.ReadFile("k.ckf");
  const std::size_t stream = saved.find('\n', saved.find('\n', saved.find('\n') + 1) + 1) + 1;
  std::string flipped = saved;
  flipped[(stream + saved.size()) / 2] ^= 0x10;
  for (const std::string& damaged :
       {saved.substr(0, saved.size() - 1), saved + "x", flipped, saved.substr(0, stream)}) {
    session.WriteFile("k.ckf", damaged);
    EXPECT_THROW(LoadKeyframe(path, key.view), ProgramExit) << damaged.size();
  }
}

// A shaded keyframe reads back with its shapes, and as less (slope as de,
// either as counts alone); its checksum is over its shapes too. A keyframe
// holding less than asked for, as one made without a shade, is refused.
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
  ExpectSameCounts(back, slope);
  EXPECT_EQ(back->distances, slope.distances);
  EXPECT_EQ(back->directions, slope.directions);
  EXPECT_EQ(load("slope.ckf", ShadeKind::Distance)->Shapes(), ShadeKind::Distance);
  EXPECT_EQ(load("de.ckf", ShadeKind::Distance)->distances, de.distances);
  ExpectSameCounts(load("de.ckf", ShadeKind::None), slope);
  EXPECT_EQ(load("slope.ckf", ShadeKind::None)->Shapes(), ShadeKind::None);
  for (const auto& [name, shapes, says] :
       {std::tuple{"none.ckf", ShadeKind::Distance, "no distance estimates"},
        std::tuple{"none.ckf", ShadeKind::Slope, "no distance estimates"},
        std::tuple{"de.ckf", ShadeKind::Slope, "no directions"}}) {
    try {
      load(name, shapes);
      ADD_FAILURE() << name;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_NE(e.message.find(says), std::string::npos) << e.message;
      EXPECT_NE(e.message.find("make it again with the shade"), std::string::npos) << e.message;
    }
  }
  deep::DeepView other = slope.view;
  other.iterations = 999;
  EXPECT_THROW(LoadKeyframe(session.Path("slope.ckf"), other, ShadeKind::Slope), ProgramExit);
  // A byte of the last direction changed, the file cut short, or lengthened.
  const std::string saved = session.ReadFile("slope.ckf");
  std::string flipped = saved;
  flipped[saved.size() - 6] ^= 0x10;
  for (const std::string& damaged : {flipped, saved.substr(0, saved.size() - 1), saved + "x"}) {
    session.WriteFile("slope.ckf", damaged);
    EXPECT_THROW(load("slope.ckf", ShadeKind::Slope), ProgramExit) << damaged.size();
  }
}

// The first version's files, each pixel a count and a double as they are,
// are read as they were.
TEST(KeyframeFile, ReadsTheFirstVersionsUncompressedFiles) {
  const testing::Session session;
  const Keyframe key = Synthetic(2, 8, 6);
  std::string bytes = "Cardioid keyframe 1\n" + key.view.region.Text() + "\n8x6 1000\n";
  for (const deep::PixelCount& p : key.pixels) {
    const double fraction = p.fraction;
    bytes.append(reinterpret_cast<const char*>(&p.count), sizeof p.count);
    bytes.append(reinterpret_cast<const char*>(&fraction), sizeof fraction);
  }
  session.WriteFile("k.ckf", bytes);
  ExpectSameCounts(LoadKeyframe(session.Path("k.ckf"), key.view), key);
  session.WriteFile("k.ckf", bytes.substr(0, bytes.size() - 1));
  EXPECT_THROW(LoadKeyframe(session.Path("k.ckf"), key.view), ProgramExit);
}

}  // namespace
}  // namespace cardioid
