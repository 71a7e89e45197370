// The explorer's picture in this process: a pan takes the pixels whose
// points are the same doubles and computes the rest to the same counts, and
// a stopped picture computed again ends as one never stopped.
#include "explore/picture.h"

#include <gtest/gtest.h>

#include <thread>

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
