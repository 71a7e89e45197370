// The deep engine's counts against the tests' own plain MPFR loop, pixel by
// pixel, at locations from the shallow to 1e-1000, in every number type.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <vector>

#include "deep/deep_render.h"
#include "reference/plain_mpfr_escape.h"

namespace cardioid::deep {
namespace {

struct Location {
  const char* name;
  const char* region;
  int width;
  int height;
  uint32_t iterations;
  std::vector<DeltaKind> kinds;
  int pixels;  // checked of each picture
};

// A public deep location as the benchmark keeps it: the region, then its
// iteration limit.
std::string LocationRegion(const std::string& name) {
  std::ifstream file(std::string(CARDIOID_LOCATIONS) + "/" + name + ".txt");
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] != '#') return line;
  }
  throw std::runtime_error("no location " + name);
}

// The pixels checked: a spread over the picture, corners and centre among them.
std::vector<std::pair<int, int>> Pixels(const Location& l) {
  std::vector<std::pair<int, int>> pixels = {
      {0, 0}, {l.width - 1, l.height - 1}, {l.width / 2, l.height / 2}};
  for (int k = 0; static_cast<int>(pixels.size()) < l.pixels; ++k) {
    pixels.emplace_back((k * 37 + 5) % l.width, (k * 17 + 3) % l.height);
  }
  return pixels;
}

void PrintTo(const Location& l, std::ostream* out) {
  *out << l.name;
}

class DeepEngine : public ::testing::TestWithParam<Location> {};

TEST_P(DeepEngine, EveryCheckedPixelHasThePlainLoopsCount) {
  const Location& l = GetParam();
  const std::string text =
      std::string(l.region).starts_with("e") ? LocationRegion(l.region) : l.region;
  const DeepView view{ParseExactRegion(text), l.width, l.height, l.iterations};
  const long plain_bits = StartingBits(view) + 128;
  const auto pixels = Pixels(l);
  std::vector<std::future<uint32_t>> plain;
  for (const auto& [i, j] : pixels) {
    plain.push_back(std::async(std::launch::async, [&view, i = i, j = j, plain_bits] {
      return reference::PlainMpfrCount(view.region.cx, view.region.cy, view.region.height,
                                       view.width, view.height, i, j, plain_bits, view.iterations);
    }));
  }
  std::vector<uint32_t> expected;
  for (auto& count : plain) expected.push_back(count.get());
  for (const DeltaKind kind : l.kinds) {
    const DeepPicture picture(view, StartingBits(view), kind, [](uint64_t) {});
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      const auto [i, j] = pixels[k];
      EXPECT_EQ(picture.Count(i, j).count, expected[k])
          << l.name << " in " << KindName(kind) << " at pixel " << i << ", " << j;
    }
  }
}

const std::vector<DeltaKind> kAllKinds = {DeltaKind::Double, DeltaKind::Extended, DeltaKind::Wide};

INSTANTIATE_TEST_SUITE_P(
    Locations, DeepEngine,
    ::testing::Values(Location{"seahorse valley", "-0.743643887037151,0.131825904205330,1e-10", 64,
                               48, 3000, kAllKinds, 48},
                      // The centre escapes after a few passes while the cardioid beside it
                      // does not: every inside pixel outlives the reference and is rebased.
                      Location{"outside the cusp", "0.26,0,0.05", 40, 30, 1000, kAllKinds, 48},
                      // A minibrot's centre: the reference returns close to 0 each period.
                      Location{"period 3 minibrot", "-1.7548776662466927,0,1e-12", 40, 30, 5000,
                               kAllKinds, 48},
                      Location{"e113", "e113", 48, 27, 35494, kAllKinds, 24},
                      Location{"e1000", "e1000", 16, 9, 32000, {DeltaKind::Extended}, 8}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(DeepEngine, CountsFollowTheEscapeRuleAtTheLimit) {
  // c = 3 escapes at the first test after z_1 = 3: count 2, and so does
  // c = -2, |z_1|^2 = 4 counting as escaped; c = 0 and -1 never: the limit.
  const struct {
    const char* region;
    uint32_t limit;
    uint32_t count;
  } cases[] = {{"3,0,1e-20", 100, 2},   {"0,0,1e-20", 100, 100},    {"0,0,1e-20", 2, 2},
               {"-2,0,1e-30", 1000, 2}, {"-1,0,1e-30", 1000, 1000}, {"0.3,0,1e-30", 1000, 13}};
  for (const auto& c : cases) {
    const DeepView view{ParseExactRegion(c.region), 2, 2, c.limit};
    const DeepPicture picture(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
    EXPECT_EQ(picture.Count(1, 1).count, c.count) << c.region << " with " << c.limit;
    EXPECT_EQ(c.count, reference::PlainMpfrCount(view.region.cx, view.region.cy, view.region.height,
                                                 2, 2, 1, 1, 200, c.limit));
  }
}

TEST(DeepEngine, TheCheckedPictureReportsItsSampleAndASavedOrbitReadsBack) {
  const DeepView view{ParseExactRegion("-0.743643887037151,0.131825904205330,1e-10"), 64, 48, 3000};
  const CheckedPicture checked =
      MakeCheckedPicture(view, 32, 4, std::nullopt, {[](uint64_t) {}, [](int, int) {}});
  EXPECT_EQ(checked.verification.checked, 32);
  EXPECT_EQ(checked.verification.agreed, 32);
  EXPECT_GT(checked.verification.bits, checked.picture.Bits());

  const DeepPicture loaded = DeepPicture::Load(view, checked.picture.Save());
  for (int j = 0; j < view.height; j += 7) {
    for (int i = 0; i < view.width; i += 5) {
      ASSERT_EQ(loaded.Count(i, j).count, checked.picture.Count(i, j).count) << i << ", " << j;
    }
  }
  // Another region or limit is refused.
  DeepView other = view;
  other.iterations = 3001;
  EXPECT_THROW(DeepPicture::Load(other, checked.picture.Save()), InputError);
  other = view;
  other.region.cx = "-0.74364388703715";
  EXPECT_THROW(DeepPicture::Load(other, checked.picture.Save()), InputError);
  std::vector<uint8_t> cut = checked.picture.Save();
  cut.resize(cut.size() - 1);
  EXPECT_THROW(DeepPicture::Load(view, cut), InputError);
}

}  // namespace
TEST(DeepEngine, SmoothCountsAreThePlainLoopsAcrossTheTipAtMinusTwo) {
  // Beside c = -2 the orbit lingers near |z| = 2 before and after its
  // escape, so that doubles of c and z would lose the pixel's offset: a
  // seam at Re c = -2 and flat bands on either side. (No pixel is -2
  // itself, whose passes never leave.)
  for (const char* region : {"-2,0,1e-20", "-2.0000000000000000000003,1e-23,4e-21"}) {
    const DeepView view{ParseExactRegion(region), 15, 11, 1000};
    const DeepPicture picture(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
    int escaped = 0;
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        const PixelCount count = picture.Count(i, j);
        const double plain =
            reference::PlainMpfrSmooth(view.region.cx, view.region.cy, view.region.height,
                                       view.width, view.height, i, j, 600, view.iterations);
        ASSERT_NEAR(count.Smooth(), plain, 1e-4) << region << " at " << i << ", " << j;
        escaped += count.count < view.iterations;
      }
    }
    EXPECT_GT(escaped, view.width * view.height / 4) << region;
  }
}

}  // namespace cardioid::deep
