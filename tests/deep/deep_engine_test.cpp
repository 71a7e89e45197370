// The deep engine's counts against the tests' own plain MPFR loop, pixel by
// pixel, at locations from the shallow to 1e-1000 and at a location far
// shallower than its digits, in every number type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <vector>

#include "deep/deep_render.h"
#include "deep/mp_real.h"
#include "deep/reference_orbit.h"
#include "deep_locations.h"
#include "reference/plain_mpfr_escape.h"
#include "support/orbit_file.h"

namespace cardioid::deep {
namespace {

struct Location {
  const char* name;
  const char* region;
  int width;
  int height;
  uint32_t iterations;
  std::vector<DeltaKind> kinds;
  int pixels;                   // checked of each picture
  const char* depth = nullptr;  // a Height in place of the location's
};

// The pixels checked: a spread over the picture, corners and centre among them.
std::vector<std::pair<int, int>> Pixels(const Location& l) {
  std::vector<std::pair<int, int>> pixels = {
      {0, 0}, {l.width - 1, l.height - 1}, {l.width / 2, l.height / 2}};
  for (int k = 0; static_cast<int>(pixels.size()) < l.pixels; ++k) {
    pixels.emplace_back((k * 37 + 5) % l.width, (k * 17 + 3) % l.height);
  }
  return pixels;
}

// The plain loop's precision, its own choice: every digit of the centre (4
// bits a character, more than log2 10 a digit) and the engine's precision,
// with a margin beyond both.
long PlainBits(const DeepView& view) {
  const auto characters = static_cast<long>(std::max(view.region.cx.size(), view.region.cy.size()));
  return std::max<long>(4 * characters, StartingBits(view)) + 128;
}

void PrintTo(const Location& l, std::ostream* out) {
  *out << l.name;
}

class DeepEngine : public ::testing::TestWithParam<Location> {};

TEST_P(DeepEngine, EveryCheckedPixelHasThePlainLoopsCount) {
  const Location& l = GetParam();
  const std::string text =
      std::string(l.region).starts_with("e") ? LocationRegion(l.region) : l.region;
  DeepView view{ParseExactRegion(text), l.width, l.height, l.iterations};
  if (l.depth != nullptr) view.region.height = l.depth;
  const long plain_bits = PlainBits(view);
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

const std::vector<DeltaKind> kAllKinds = {DeltaKind::Double, DeltaKind::Scaled, DeltaKind::Extended,
                                          DeltaKind::Wide};
const std::vector<DeltaKind> kDeepKinds = {DeltaKind::Scaled, DeltaKind::Extended};

// Views beside the tip at -2, 1e-1000 high, 16 x 10: each has a row on the
// real axis. Left of it every pixel escapes at once and lingers by |z| = 2
// after; right of it the orbits linger by 2 for about 1,660 passes first,
// and real ones never escape; at the left edge the column Re c = -2 escapes
// by its imaginary part alone, and c = -2 itself by the rule |z|^2 >= 4.
const std::string kLeftOfTheTip = "-2." + std::string(999, '0') + "1,0,1e-1000";
const std::string kRightOfTheTip = "-1." + std::string(1000, '9') + ",0,1e-1000";
const std::string kTipAtTheEdge = "-1." + std::string(1000, '9') + "2,0,1e-1000";
// Its centre column 1e-1060 right of -2 and 1e-1000 above the axis, inside
// |c| = 2: its orbit escapes while it still lingers by 2, 1e-60 from it,
// where skips along the tip's orbit would pass over the escape.
const std::string kAboveTheTip = "-1." + std::string(1060, '9') + ",1e-1000,1e-1001";
// Scaled doubles leave the tip to x87, whose exact orbit it is.
const std::vector<DeltaKind> kTipKinds = {DeltaKind::Scaled, DeltaKind::Extended, DeltaKind::Wide};

INSTANTIATE_TEST_SUITE_P(
    Locations, DeepEngine,
    ::testing::Values(
        Location{"seahorse valley", "-0.743643887037151,0.131825904205330,1e-10", 64, 48, 3000,
                 kAllKinds, 48},
        // The centre escapes after a few passes while the cardioid beside it
        // does not: every inside pixel outlives the reference and is rebased.
        Location{"outside the cusp", "0.26,0,0.05", 40, 30, 1000, kAllKinds, 48},
        // A minibrot's centre: the reference returns close to 0 each period.
        Location{"period 3 minibrot", "-1.7548776662466927,0,1e-12", 40, 30, 5000, kAllKinds, 48},
        Location{"e113", "e113", 48, 27, 35494, kAllKinds, 24},
        // Its orbit passes within 1e-483 of 0, below the doubles.
        Location{"e1000", "e1000", 16, 9, 32000, kDeepKinds, 8},
        // Differences about the doubles' lowest exponents: a scaled
        // pixel's scale crosses them as its z grows.
        Location{"e1000 at 1e-310", "e1000", 16, 9, 32000, kDeepKinds, 6, "1e-310"},
        Location{"e1000 at 1e-330", "e1000", 16, 9, 32000, kDeepKinds, 6, "1e-330"},
        Location{"e1000 at 1e-4000", "e1000", 8, 6, 32000, {DeltaKind::Scaled}, 4, "1e-4000"},
        // The centre pixel is the centre, and its count rests on digits
        // 800 places below the pixels.
        Location{"e1000 at 1e-200", "e1000", 16, 10, 32000, kAllKinds, 6, "1e-200"},
        Location{"left of the tip", kLeftOfTheTip.c_str(), 16, 10, 5000, kTipKinds, 8},
        Location{"right of the tip", kRightOfTheTip.c_str(), 16, 10, 5000, kTipKinds, 8},
        Location{"the tip at the edge", kTipAtTheEdge.c_str(), 16, 10, 5000, kTipKinds, 8},
        Location{"above the tip", kAboveTheTip.c_str(), 8, 6, 5000, kTipKinds, 6},
        Location{"the tip shallower", "-2.00000000000000000000001,1e-22,4e-21", 16, 10, 1000,
                 kAllKinds, 12}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(DeepEngine, AViewStartsInTheFastestTypeThatHoldsItsDifferences) {
  const struct {
    const char* height;
    DeltaKind kind;
  } cases[] = {{"1e-200", DeltaKind::Double},  {"1e-300", DeltaKind::Scaled},
               {"1e-4000", DeltaKind::Scaled}, {"1e-4800", DeltaKind::Scaled},
               {"1e-4850", DeltaKind::Wide},   {"1e-9000", DeltaKind::Wide}};
  for (const auto& c : cases) {
    const DeepView view{ParseExactRegion(std::string("-0.75,0.1,") + c.height), 64, 48, 100};
    EXPECT_EQ(StartingKind(view), c.kind) << c.height;
  }
  // The third try widens: scaled doubles to x87 extended, as double does.
  EXPECT_EQ(Wider(DeltaKind::Scaled), DeltaKind::Extended);
  EXPECT_EQ(Wider(DeltaKind::Double), DeltaKind::Extended);
  EXPECT_EQ(Wider(DeltaKind::Extended), DeltaKind::Wide);
}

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
  // The plain counts known ahead (the spread half, counted while the orbit
  // is) are the ones compared: a wrong one is a disagreement.
  const auto sample = SamplePixels(checked.picture, 32, 4, nullptr);
  const auto [i, j] = sample[3];
  const std::map<std::pair<int, int>, uint32_t> wrong = {
      {sample[3], checked.picture.Count(i, j).count + 1}};
  const Verification verified = Verify(
      checked.picture, sample, checked.verification.bits, 4, [](int) {}, nullptr, wrong);
  EXPECT_EQ(verified.Text(), "31/32 at " + std::to_string(checked.verification.bits) + " bits");

  const DeepPicture loaded = testing::LoadOrbit(view, checked.picture.Save());
  for (int j = 0; j < view.height; j += 7) {
    for (int i = 0; i < view.width; i += 5) {
      ASSERT_EQ(loaded.Count(i, j).count, checked.picture.Count(i, j).count) << i << ", " << j;
    }
  }
  // Another region or limit is refused.
  DeepView other = view;
  other.iterations = 3001;
  EXPECT_THROW(testing::LoadOrbit(other, checked.picture.Save()), InputError);
  other = view;
  other.region.cx = "-0.74364388703715";
  EXPECT_THROW(testing::LoadOrbit(other, checked.picture.Save()), InputError);
  std::vector<uint8_t> cut = checked.picture.Save();
  cut.resize(cut.size() - 1);
  EXPECT_THROW(testing::LoadOrbit(view, cut), InputError);
}

// Rows wide enough that a picture takes several bands: each band's rows are
// handed on while the next is counted.
// The budget's pixels follow the view's estimated work: all 64 where the
// rows are many and cheap beside a plain pixel, the least 8 where a plain
// pixel of a long limit outweighs a quarter of the render, more pixels for
// more rows; and a check without a number takes them and says so.
TEST(DeepEngine, TheBudgetChoosesTheChecksPixelsFromTheViewAlone) {
  const auto pixels = [](const char* region, int width, int height, uint32_t limit) {
    return BudgetPixels({ParseExactRegion(region), width, height, limit});
  };
  const char* seahorse = "-0.743643887037151,0.131825904205330,1e-10";
  EXPECT_EQ(pixels(seahorse, 1920, 1440, 3000), 64);
  EXPECT_EQ(pixels("0,1,1e-300", 320, 240, 1000000), 8);
  EXPECT_EQ(pixels(seahorse, 2, 2, 2), 8);
  const int middle = pixels(seahorse, 120, 80, 2000);
  EXPECT_GT(middle, 8);
  EXPECT_LT(middle, 64);
  EXPECT_GT(pixels(seahorse, 120, 160, 2000), middle);

  const DeepView view{ParseExactRegion(seahorse), 120, 80, 2000};
  const CheckedPicture checked =
      MakeCheckedPicture(view, std::nullopt, 4, std::nullopt, {[](uint64_t) {}, [](int, int) {}});
  EXPECT_EQ(checked.verification.checked, middle);
  EXPECT_EQ(checked.verification.Text(), std::to_string(middle) + "/" + std::to_string(middle) +
                                             " at " + std::to_string(checked.verification.bits) +
                                             " bits, budget");
}

TEST(DeepEngine, CountRowsHandsOnEveryRowInOrderAndStopsAtTheFirstFailure) {
  const DeepView view{ParseExactRegion("-0.75,0,2.5"), 1 << 17, 11, 20};
  const DeepPicture picture(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
  std::vector<PixelCount> expected(view.width);
  int next = 1;
  CountRows(
      picture, 1, view.height, 4,
      [&](std::span<const PixelCount> row) {
        picture.Row(next, expected.data());
        for (int i = 0; i < view.width; i += 97) {
          ASSERT_EQ(row[i].count, expected[i].count) << "row " << next << ", pixel " << i;
        }
        ++next;
      },
      [](long long) {});
  EXPECT_EQ(next, view.height);

  int handed = 0;
  EXPECT_THROW(CountRows(
                   picture, 0, view.height, 4,
                   [&](std::span<const PixelCount>) {
                     if (++handed == 5) throw std::runtime_error("disk full");
                   },
                   [](long long) {}),
               std::runtime_error);
  EXPECT_EQ(handed, 5);
}

}  // namespace
TEST(DeepEngine, BesideTheTipOnlyRealPixelsFallToThePlainLoop) {
  // Every pixel but those of the real axis (row 5) is counted by
  // perturbation alone, its fraction too; those of the axis are the limit
  // where inside the set (the table above checks their counts).
  for (const std::string& region : {kLeftOfTheTip, kRightOfTheTip, kTipAtTheEdge}) {
    const DeepView view{ParseExactRegion(region), 16, 10, 5000};
    const DeepPicture picture(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
    int plain = 0;
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        const std::optional<PixelCount> count = picture.PerturbedCount(i, j);
        if (j == 5 && !count) {
          ++plain;
          continue;
        }
        ASSERT_TRUE(count) << region.substr(0, 8) << " at " << i << ", " << j;
        EXPECT_FALSE(std::isnan(count->fraction))
            << region.substr(0, 8) << " at " << i << ", " << j;
      }
    }
    EXPECT_LE(plain, view.width) << region.substr(0, 8);
  }
}

TEST(DeepEngine, ASavedOrbitOfTheTipReadsBackAndOneOfTheCentreStillCounts) {
  const DeepView view{ParseExactRegion(kTipAtTheEdge), 16, 10, 5000};
  const mpfr_prec_t bits = StartingBits(view);
  const DeepPicture tip(view, bits, DeltaKind::Extended, [](uint64_t) {});
  // A saved orbit of the centre, as this view's was saved before its
  // reference was the tip: read as the centre's, it counts the same.
  RoundedOrbit centre;
  std::vector<Complex<long double>> orbit;
  MpReal cx(bits), cy(bits);
  SetDecimal(cx.get(), view.region.cx);
  SetDecimal(cy.get(), view.region.cy);
  ComputeOrbit(
      cx.get(), cy.get(), bits, view.iterations,
      [&](mpfr_srcptr x, mpfr_srcptr y) {
        orbit.push_back({mpfr_get_ld(x, MPFR_RNDN), mpfr_get_ld(y, MPFR_RNDN)});
      },
      [](uint64_t) {}, nullptr);
  centre.orbit = std::move(orbit);
  const DeepPicture old(view, bits, std::move(centre));
  for (const DeepPicture* saved : {&tip, &old}) {
    const DeepPicture loaded = testing::LoadOrbit(view, saved->Save());
    for (const auto& [i, j] : {std::pair{0, 0}, {3, 2}, {15, 9}, {9, 5}}) {
      EXPECT_EQ(loaded.Count(i, j).count, tip.Count(i, j).count) << i << ", " << j;
    }
  }
}

TEST(DeepEngine, SmoothCountsAreThePlainLoopsAcrossTheTipAtMinusTwo) {
  // Beside c = -2 the orbit lingers near |z| = 2 before and after its
  // escape, so that doubles of c and z would lose the pixel's offset: a
  // seam at Re c = -2 and flat bands on either side. (No pixel is -2
  // itself, whose passes never leave.)
  const struct {
    std::string region;
    int width;
    int height;
    uint32_t iterations;
    long bits;
  } views[] = {{"-2,0,1e-20", 15, 11, 1000, 600},
               {"-2.0000000000000000000003,1e-23,4e-21", 15, 11, 1000, 600},
               {"-2." + std::string(1000, '0') + "3,1e-1001,4e-1000", 6, 5, 3000, 8000}};
  for (const auto& v : views) {
    const DeepView view{ParseExactRegion(v.region), v.width, v.height, v.iterations};
    const DeepPicture picture(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
    int escaped = 0;
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        const PixelCount count = picture.Count(i, j);
        const double plain =
            reference::PlainMpfrSmooth(view.region.cx, view.region.cy, view.region.height,
                                       view.width, view.height, i, j, v.bits, view.iterations);
        ASSERT_NEAR(count.Smooth(), plain, 1e-4)
            << v.region.substr(0, 30) << " at " << i << ", " << j;
        escaped += count.count < view.iterations;
      }
    }
    EXPECT_GT(escaped, view.width * view.height / 4) << v.region.substr(0, 30);
  }
}

}  // namespace cardioid::deep
