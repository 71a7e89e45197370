// The explorer's picture in this process: a pan takes the pixels whose
// points are the same doubles and computes the rest to the same counts, a
// stopped picture computed again ends as one never stopped, and history's
// packed pictures come back whole.
#include "explore/picture.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "deep/deep_render.h"
#include "deep/iteration_choice.h"

namespace cardioid::explore {
namespace {

View ViewAt(const std::string& region, int width, int height, uint32_t iterations) {
  View view;
  view.region = *RegionOfText(region).first;
  view.width = width;
  view.height = height;
  view.iterations = iterations;
  view.automatic = false;
  return view;
}

void ExpectSameCounts(const Picture& a, const Picture& b) {
  for (int j = 0; j < a.Height(); ++j) {
    for (int i = 0; i < a.Width(); ++i) {
      ASSERT_EQ(a.At(i, j).count, b.At(i, j).count) << i << ", " << j;
      ASSERT_EQ(a.At(i, j).fraction, b.At(i, j).fraction) << i << ", " << j;
    }
  }
}

TEST(ExplorePicture, APanOfThePcArithmeticTakesWhatItCanAndEndsAsAFreshPicture) {
  // Spacing 1/64: the doubles of a pan by whole pixels are the old ones.
  Picture before(ViewAt("-0.5,0,2", 160, 128, 255), false);
  ASSERT_TRUE(before.Pc());
  before.Compute(nullptr, 2, nullptr, [] {});
  Picture panned(ViewAt("-0.4375,0.03125,2", 160, 128, 255), false);
  panned.Compute(&before, 2, nullptr, [] {});
  Picture fresh(ViewAt("-0.4375,0.03125,2", 160, 128, 255), false);
  fresh.Compute(nullptr, 2, nullptr, [] {});
  ExpectSameCounts(panned, fresh);
}

TEST(ExplorePicture, AStoppedPictureComputedAgainEndsAsOneNeverStopped) {
  const View view = ViewAt("-0.74529,0.113075,0.0015", 120, 90, 2000);
  Picture stopped(view, true);
  ASSERT_FALSE(stopped.Pc());
  deep::StopFlag stop{false};
  int rows = 0;
  EXPECT_THROW(stopped.Compute(nullptr, 2, &stop,
                               [&] {
                                 if (++rows == 20) stop = true;
                               }),
               deep::Stopped);
  EXPECT_FALSE(stopped.Finished());
  stopped.Compute(nullptr, 2, nullptr, [] {});
  Picture whole(view, true);
  whole.Compute(nullptr, 2, nullptr, [] {});
  ExpectSameCounts(stopped, whole);
  // Packed for history and back, the same, also when the unpacking was
  // stopped once.
  Picture again(whole.Stored());
  stop = false;
  rows = 0;
  EXPECT_THROW(again.Compute(nullptr, 2, &stop,
                             [&] {
                               if (++rows == 20) stop = true;
                             }),
               deep::Stopped);
  again.Compute(nullptr, 2, nullptr, [] {});
  ExpectSameCounts(again, whole);
  EXPECT_EQ(again.Seconds(), whole.Seconds());
}

// The counts render makes of a view, in the arithmetic it chooses.
std::vector<deep::PixelCount> RenderCounts(const View& view, bool smooth) {
  std::optional<deep::CheckedPicture> checked;
  if (!PcArithmeticApplies(view.region.values, {view.width, view.height}, view.iterations,
                           smooth)) {
    checked.emplace(deep::MakeCheckedPicture(view.Deep(), std::nullopt, 2, std::nullopt,
                                             {[](uint64_t) {}, [](int, int) {}, nullptr}));
  }
  std::vector<deep::PixelCount> counts;
  CountPictureRows(
      view.region.values, {view.width, view.height}, {0, view.height}, 2,
      checked ? &*checked : nullptr,
      [&](std::span<const deep::PixelCount> row) {
        counts.insert(counts.end(), row.begin(), row.end());
      },
      [](long long) {}, nullptr);
  return counts;
}

// Whatever row the passes start nearest, and however often a picture is
// stopped on its way, it ends with render's counts.
TEST(ExplorePicture, PicturesInPassesAboutAnyRowEndWithRendersCounts) {
  const struct {
    const char* region;
    uint32_t iterations;
    bool smooth;
  } views[] = {{"-0.5,0,2.5", 255, false}, {"-0.74529,0.113075,0.0015", 600, true}};
  for (const auto& v : views) {
    const View view = ViewAt(v.region, 90, 61, v.iterations);
    const std::vector<deep::PixelCount> expected = RenderCounts(view, v.smooth);
    for (const int focus : {0, 17, 60, 500}) {
      SCOPED_TRACE(std::string(v.region) + " about row " + std::to_string(focus));
      Picture picture(view, v.smooth);
      picture.FocusOn(focus);
      deep::StopFlag stop{false};
      int rows = 0;
      for (int stops = 0; !picture.Finished(); ++stops) {
        stop = false;
        rows = 0;
        try {
          picture.Compute(nullptr, 2, stops < 3 ? &stop : nullptr, [&] {
            if (++rows == 25) stop = true;
          });
        } catch (const deep::Stopped&) {
        }
      }
      for (int j = 0; j < view.height; ++j) {
        for (int i = 0; i < view.width; ++i) {
          const deep::PixelCount want = expected[static_cast<std::size_t>(j) * view.width + i];
          ASSERT_EQ(picture.At(i, j).count, want.count) << i << ", " << j;
          if (v.smooth) {
            ASSERT_EQ(picture.At(i, j).fraction, want.fraction) << i << ", " << j;
          }
        }
      }
    }
  }
}

// Pictures of more than one block of the packing, whose last piece holds the
// ends of several blocks (the set's inside packs to almost nothing).
TEST(ExplorePicture, APackedPictureComesBackWhole) {
  const struct {
    const char* region;
    int width, height;
    uint32_t iterations;
  } cases[] = {
      {"-0.75,0.1,0.5", 480, 270, 300},
      {"-0.5,0,2.5", 400, 330, 255},
      {"-0.2,0,0.4", 512, 512, 1000},
  };
  for (const auto& [region, width, height, iterations] : cases) {
    SCOPED_TRACE(region);
    Picture whole(ViewAt(region, width, height, iterations), iterations != 255);
    whole.Compute(nullptr, 2, nullptr, [] {});
    Picture again(whole.Stored());
    again.Compute(nullptr, 2, nullptr, [] {});
    ExpectSameCounts(again, whole);
  }
}

TEST(ExplorePicture, AnAutomaticLimitIsChosenAsRenderChoosesIt) {
  const std::string region =
      "0.3602404434376143632361252444495453084826,-0.641313061064803174860375015179302066579,1e-25";
  View view = ViewAt(region, 64, 40, DepthIterations(deep::ParseExactRegion(region)));
  view.automatic = true;
  Picture picture(view, true);
  EXPECT_FALSE(picture.IterationsSettled());
  picture.Compute(nullptr, 2, nullptr, [] {});
  EXPECT_TRUE(picture.IterationsSettled());
  EXPECT_EQ(
      picture.Iterations(),
      deep::ChooseIterations(view.region.exact, 64, 40, deep::kAutomaticMost, 2, [](uint32_t) {
      }).iterations);
  EXPECT_EQ(picture.ViewNow().iterations, picture.Iterations());
}

}  // namespace
}  // namespace cardioid::explore
