// A view counted about an earlier view's reference orbit: its counts are
// the view's own picture's, the same reference computed again makes the
// same picture to the last bit of each fraction, and views the orbit cannot
// serve are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/view_geometry.h"
#include "deep_locations.h"

namespace cardioid::deep {
namespace {

DeepPicture Own(const DeepView& view) {
  return DeepPicture(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
}

DeepView PannedBy(const DeepView& view, double dx, double dy) {
  DeepView panned = view;
  panned.region = Panned(view, dx, dy);
  return panned;
}

// Every pixel's count equal to `own`'s, and every count and fraction bit
// for bit `again`'s.
void ExpectSamePicture(const DeepPicture& kept, const DeepPicture& own, const DeepPicture& again) {
  const DeepView& view = kept.View();
  for (int j = 0; j < view.height; ++j) {
    std::vector<PixelCount> row(view.width);
    kept.Row(j, row.data());
    for (int i = 0; i < view.width; ++i) {
      const PixelCount a = row[i];
      const PixelCount b = again.Count(i, j);
      EXPECT_EQ(a.count, own.Count(i, j).count) << i << ", " << j;
      EXPECT_EQ(a.count, b.count) << i << ", " << j;
      EXPECT_EQ(std::memcmp(&a.fraction, &b.fraction, sizeof a.fraction), 0) << i << ", " << j;
    }
  }
}

TEST(KeptReference, APanOrZoomCountsAsItsOwnPictureAndTheReferenceMakesItAgain) {
  const std::string seahorse = "-0.743643887037151,0.131825904205330,1e-12";
  struct Case {
    const char* name;
    DeepView earlier;
    bool nucleus;  // whether the earlier view's own reference is a nucleus
  };
  const std::vector<Case> cases = {
      {"e113", {ParseExactRegion(LocationRegion("e113")), 24, 16, 35494}, true},
      {"centre", {ParseExactRegion("-0.75,0.1,1e-12"), 24, 16, 500}, false},
      {"nucleus", {ParseExactRegion(seahorse), 24, 16, 3000}, true},
      {"scaled", {ParseExactRegion("-0.75,0.1,1e-300"), 12, 8, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeepPicture earlier = Own(c.earlier);
    ASSERT_EQ(earlier.Reference().has_value(), c.nucleus);
    const DeepView pan = PannedBy(c.earlier, 7, -3);
    DeepView zoom = c.earlier;
    zoom.region = Zoomed(c.earlier, {3, 2}, 1);
    for (const DeepView& view : {pan, zoom}) {
      const std::optional<DeepPicture> kept = DeepPicture::Keeping(view, earlier);
      ASSERT_TRUE(kept) << view.region.Text();
      ASSERT_TRUE(kept->Kept());
      EXPECT_EQ(kept->Bits(), StartingBits(view));
      EXPECT_EQ(kept->Kind(), StartingKind(view));
      const DeepPicture again(view, *kept->Kept(), [](uint64_t) {});
      ExpectSamePicture(*kept, Own(view), again);
      // A move from the kept picture keeps the same reference.
      const std::optional<DeepPicture> next = DeepPicture::Keeping(PannedBy(view, -2, 1), *kept);
      ASSERT_TRUE(next);
      EXPECT_EQ(next->Kept(), kept->Kept());
    }
  }
}

TEST(KeptReference, IsRefusedWhereTheOrbitCannotServeTheView) {
  const DeepView earlier{ParseExactRegion("-0.75,0.1,1e-3"), 16, 10, 100};
  const DeepPicture picture = Own(earlier);
  ASSERT_LT(picture.OrbitLength(), earlier.iterations) << "the centre escapes";
  const DeepView inside{ParseExactRegion("-0.1,0.1,1e-3"), 16, 10, 100};
  const DeepPicture held = Own(inside);
  ASSERT_EQ(held.OrbitLength(), inside.iterations) << "the centre stays";
  DeepView more = inside;
  more.iterations = 101;
  DeepView escaped_more = earlier;
  escaped_more.iterations = 120;  // at the same precision
  struct Case {
    const char* name;
    DeepView view;
    const DeepPicture& from;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"within reach", PannedBy(earlier, 12, 8), picture, true},
      {"out of reach", PannedBy(earlier, 20, 12), picture, false},
      {"more iterations than the orbit holds", more, held, false},
      {"an escaped orbit is whole", escaped_more, picture, true},
      {"another number type", {ParseExactRegion("-0.75,0.1,1e-300"), 16, 10, 100}, picture, false},
      {"beside the tip", {ParseExactRegion("-2,0,1e-20"), 16, 10, 100}, picture, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeepPicture::Keeping(c.view, c.from).has_value(), c.kept) << c.name;
  }
}

TEST(KeptReference, AReferenceThatCannotBeAPicturesIsRefused) {
  const DeepView view{ParseExactRegion("-0.75,0.1,1e-3"), 16, 10, 100};
  const std::optional<DeepPicture> kept = DeepPicture::Keeping(PannedBy(view, 3, 0), Own(view));
  ASSERT_TRUE(kept);
  const KeptReference good = *kept->Kept();
  std::vector<KeptReference> bad(5, good);
  bad[0].bits = StartingBits(view) - 32;  // coarser than the view's own
  bad[1].bits = 1L << 40;                 // more than its digits carry
  bad[2].cx += "1";                       // not the point as printed
  bad[3].cy = "i";
  bad[4].period = view.iterations + 1;  // longer than the view's own orbit
  for (const KeptReference& reference : bad) {
    EXPECT_THROW(DeepPicture(view, reference, [](uint64_t) {}), InputError)
        << reference.cx << "," << reference.cy << " " << reference.bits;
  }
}

}  // namespace
}  // namespace cardioid::deep
