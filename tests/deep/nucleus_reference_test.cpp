// Pictures whose reference is the nucleus of a minibrot in the view, its
// orbit one period long: taken where the view holds one, not where it does
// not, counting as the plain MPFR loop and as the centre's own orbit does,
// and saved and read back, a file that lies about its point refused.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "deep/deep_render.h"
#include "deep/minibrot.h"
#include "reference/plain_mpfr_escape.h"
#include "support/orbit_file.h"

namespace cardioid::deep {
namespace {

// The minibrot of period 334 near -1.769 + 0.004i (size 6e-48) framed,
// with a limit that leaves its inside black: a short orbit at 1e-47.
const DeepView kFramed{
    ParseExactRegion("-1.7693831791955150182138472909158318928645747756190857038512013362,"
                     "0.0042368479187367722149265005085090466155928087996507809550893848,"
                     "2.429e-47"),
    16, 12, 3000};

DeepPicture Made(const DeepView& view) {
  return DeepPicture(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
}

// The picture with its reference at the centre.
DeepPicture AtCentre(const DeepView& view) {
  return DeepPicture(view, StartingBits(view), StartingKind(view), std::nullopt, [](uint64_t) {});
}

TEST(NucleusReference, AViewHoldingAMinibrotCountsFromOnePeriodOfItsNucleusAsThePlainLoop) {
  const DeepPicture picture = Made(kFramed);
  ASSERT_TRUE(picture.Reference().has_value());
  EXPECT_EQ(picture.Reference()->period, 334U);
  EXPECT_EQ(picture.OrbitLength(), 335U);
  const DeepPicture centre = AtCentre(kFramed);
  EXPECT_FALSE(centre.Reference().has_value());
  EXPECT_GT(centre.OrbitLength(), picture.OrbitLength());
  EXPECT_LT(picture.Bytes(), centre.Bytes());

  std::vector<std::future<uint32_t>> plain;
  for (int j = 0; j < kFramed.height; ++j) {
    for (int i = 0; i < kFramed.width; ++i) {
      plain.push_back(std::async(std::launch::async, [i, j] {
        return reference::PlainMpfrCount(kFramed.region.cx, kFramed.region.cy,
                                         kFramed.region.height, kFramed.width, kFramed.height, i, j,
                                         400, kFramed.iterations);
      }));
    }
  }
  std::vector<PixelCount> row(kFramed.width);
  bool inside = false, outside = false;
  for (int j = 0; j < kFramed.height; ++j) {
    picture.Row(j, row.data());
    for (int i = 0; i < kFramed.width; ++i) {
      const uint32_t expected = plain[static_cast<std::size_t>(j) * kFramed.width + i].get();
      ASSERT_EQ(row[i].count, expected) << i << ", " << j;
      ASSERT_EQ(picture.Count(i, j).count, expected) << i << ", " << j;
      ASSERT_EQ(centre.Count(i, j).count, expected) << i << ", " << j;
      inside |= expected == kFramed.iterations;
      outside |= expected < kFramed.iterations;
    }
  }
  EXPECT_TRUE(inside);
  EXPECT_TRUE(outside);
}

TEST(NucleusReference, EveryTypeCountsFromTheNucleusAsFromTheCentre) {
  // The same view at each type's depth is out of reach of the plain loop's
  // budget; the centre's orbit is what it was checked against before.
  const mpfr_prec_t bits = StartingBits(kFramed);
  const std::optional<Nucleus> nucleus = Made(kFramed).Reference();
  ASSERT_TRUE(nucleus.has_value());
  for (const DeltaKind kind : {DeltaKind::Double, DeltaKind::Extended, DeltaKind::Wide}) {
    const DeepPicture at_nucleus(kFramed, bits, kind, nucleus, [](uint64_t) {});
    const DeepPicture at_centre(kFramed, bits, kind, std::nullopt, [](uint64_t) {});
    for (int j = 0; j < kFramed.height; j += 3) {
      for (int i = 0; i < kFramed.width; i += 2) {
        ASSERT_EQ(at_nucleus.Count(i, j).count, at_centre.Count(i, j).count)
            << KindName(kind) << " " << i << ", " << j;
      }
    }
  }
}

TEST(NucleusReference, AViewWithNoNucleusNearKeepsItsCentre) {
  const struct {
    const char* what;
    const char* region;
    uint32_t iterations;
  } cases[] = {
      {"outside the set: the centre escapes first", "0.26,0,0.05", 1000},
      {"inside the main cardioid: period 1, too short", "-0.1,0.1,1e-30", 5000},
      {"a period 3 minibrot's centre: too short", "-1.7548776662466927,0,1e-12", 5000},
      // Inside the period 103 minibrot near -0.101 + 0.956i (size 6.5e-27),
      // a fifth of its size from its nucleus: a thousand views away.
      {"inside a minibrot far from its nucleus",
       "-0.1010963638456887207395632461391881347235723,0."
       "9562865108091378411939283600802191016318936,"
       "1e-30",
       5000},
      // The seahorse valley's minibrot of period 998 needs a limit of twice that.
      {"a period above half the limit", "-0.743643887037151,0.131825904205330,1e-10", 1900},
  };
  for (const auto& c : cases) {
    const DeepView view{ParseExactRegion(c.region), 8, 6, c.iterations};
    EXPECT_FALSE(Made(view).Reference().has_value()) << c.what;
  }
  // The period 998 nucleus of the last is taken at twice the limit.
  const DeepPicture twice = Made({ParseExactRegion(cases[4].region), 8, 6, 2000});
  ASSERT_TRUE(twice.Reference().has_value());
  EXPECT_EQ(twice.Reference()->period, 998U);
}

TEST(NucleusReference, TheCentrePixelOfACentreGivenBelowTheViewIsThePlainLoopsOfEveryDigit) {
  // e1000's centre, 1,035 digits, at Height 1e-200: the pixel at the centre
  // is the centre itself, which a difference from a nucleus would round.
  std::ifstream file(std::string(CARDIOID_LOCATIONS) + "/e1000.txt");
  std::string line;
  while (std::getline(file, line) && (line.empty() || line[0] == '#')) {
  }
  DeepView view{ParseExactRegion(line), 16, 10, 32000};
  view.region.height = "1e-200";
  const DeepPicture picture = Made(view);
  ASSERT_TRUE(picture.Reference().has_value());
  EXPECT_FALSE(picture.PerturbedCount(8, 5).has_value());
  EXPECT_TRUE(picture.PerturbedCount(7, 5).has_value());
  const long every_digit = 4 * static_cast<long>(view.region.cx.size()) + 128;
  const uint32_t plain =
      reference::PlainMpfrCount(view.region.cx, view.region.cy, view.region.height, view.width,
                                view.height, 8, 5, every_digit, 32000);
  EXPECT_EQ(picture.Count(8, 5).count, plain);
  std::vector<PixelCount> row(view.width);
  picture.Row(5, row.data());
  EXPECT_EQ(row[8].count, plain);
}

// The header line `name` of saved bytes given `value`, sealed again.
std::vector<uint8_t> Relabelled(const std::vector<uint8_t>& saved, const std::string& name,
                                const std::string& value) {
  std::string text(saved.begin(), saved.end());
  const std::size_t at = text.find("\n" + name + " ") + name.size() + 2;
  text.replace(at, text.find('\n', at) - at, value);
  return testing::Resealed(std::vector<uint8_t>(text.begin(), text.end()));
}

std::string Refusal(const DeepView& view, const std::vector<uint8_t>& bytes) {
  try {
    testing::LoadOrbit(view, bytes);
    return "";
  } catch (const InputError& error) {
    return error.what();
  }
}

TEST(NucleusReference, ASavedNucleusOrbitReadsBackAndOneThatLiesAboutItsPointIsRefused) {
  const DeepPicture made = Made(kFramed);
  const std::vector<uint8_t> saved = made.Save();
  const std::string text(saved.begin(), saved.end());
  ASSERT_TRUE(text.starts_with("cardioid reference orbit 3\nregion " + kFramed.region.Text() +
                               "\nreference " + made.Reference()->cx + "," + made.Reference()->cy +
                               "\niterations 3000\n"));
  EXPECT_NE(text.find("\nlength 335\n"), std::string::npos);
  const DeepPicture loaded = testing::LoadOrbit(kFramed, saved);
  EXPECT_EQ(loaded.Reference(), made.Reference());
  EXPECT_EQ(loaded.Save(), saved);
  for (int j = 0; j < kFramed.height; ++j) {
    for (int i = 0; i < kFramed.width; ++i) {
      const PixelCount a = loaded.Count(i, j), b = made.Count(i, j);
      ASSERT_EQ(a.count, b.count) << i << ", " << j;
      ASSERT_EQ(a.fraction, b.fraction) << i << ", " << j;
    }
  }
  // The centre's orbit of a version 2 file still serves the view.
  EXPECT_FALSE(testing::LoadOrbit(kFramed, AtCentre(kFramed).Save()).Reference().has_value());

  const std::string cx = made.Reference()->cx, cy = made.Reference()->cy;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string why;
  } cases[] = {
      {"a point outside the view", Relabelled(saved, "reference", "0,0"),
       "its reference lies outside the view"},
      {"a digit more", Relabelled(saved, "reference", cx + "1," + cy),
       "its reference is not a point a picture records"},
      {"not a point", Relabelled(saved, "reference", cx + ",x"), "its reference is not a point"},
      {"no point", Relabelled(saved, "reference", ""), "it is not a reference orbit"},
      {"period 1", Relabelled(saved, "length", "2"), "its orbit has a wrong length"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Refusal(kFramed, c.bytes).starts_with(c.why))
        << c.what << ": " << Refusal(kFramed, c.bytes);
  }
}

}  // namespace
}  // namespace cardioid::deep
