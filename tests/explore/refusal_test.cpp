// A picture whose check still differs from the plain loop after its retries
// is one the program knows to be wrong: render ends with status 1 and writes
// nothing unless --verify K:keep asks for it, and the explorer shows and
// saves nothing of it and says why.
//
// No view is known that makes the engine differ from its plain loop (its
// bounds hand every pixel that rounding could decide to that loop), so this
// program makes it wrong on purpose. Its own ComputeOrbit, which the linker
// takes in place of the engine's, is the engine's loop but hands on each Z a
// part in a billion off: the reference orbit that pictures are made from is
// wrong by far more than any bound of the engine allows for, while the plain
// loop's count, how many Z there are, is as before.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/png_texts.h"
#include "cli/render_command.h"
#include "deep/mp_real.h"
#include "deep/reference_orbit.h"
#include "explore/explorer.h"
#include "support/session.h"

namespace cardioid::deep {

void ComputeOrbit(mpfr_srcptr cx, mpfr_srcptr cy, mpfr_prec_t bits, uint32_t limit,
                  const std::function<void(mpfr_srcptr, mpfr_srcptr)>& keep,
                  const std::function<void(uint64_t)>& progress, const StopFlag* stop) {
  MpReal x(bits), y(bits), xx(bits), yy(bits), sum(bits), off_x(bits), off_y(bits);
  const auto keep_off = [&] {
    mpfr_mul_d(off_x.get(), x.get(), 1 + 1e-9, MPFR_RNDN);
    mpfr_mul_d(off_y.get(), y.get(), 1 + 1e-9, MPFR_RNDN);
    keep(off_x.get(), off_y.get());
  };
  mpfr_set_zero(x.get(), 1);
  mpfr_set_zero(y.get(), 1);
  keep_off();
  for (uint32_t n = 0; n + 1 < limit; ++n) {
    mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
    mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
    mpfr_add(sum.get(), xx.get(), yy.get(), MPFR_RNDN);
    if (mpfr_cmp_ui(sum.get(), 4) >= 0) break;
    mpfr_mul(sum.get(), x.get(), y.get(), MPFR_RNDN);
    mpfr_mul_2ui(sum.get(), sum.get(), 1, MPFR_RNDN);
    mpfr_add(y.get(), sum.get(), cy, MPFR_RNDN);
    mpfr_sub(x.get(), xx.get(), yy.get(), MPFR_RNDN);
    mpfr_add(x.get(), x.get(), cx, MPFR_RNDN);
    keep_off();
    CheckStop(stop);
    if ((n & 4095) == 4095) progress(n + 1);
  }
}

}  // namespace cardioid::deep

namespace cardioid::testing {
namespace {

const std::string kSeahorse = "-0.743643887037151,0.131825904205330,1e-10";
const std::regex kDifference(
    "[1-9][0-9]* of [1-9][0-9]* pixels checked differ from the plain loop at [0-9]+ bits");

TEST(Refusal, RenderWritesNothingUnlessVerifyKeepsThePicture) {
  const Session session;
  const InDirectory here(session.Dir());
  std::vector<std::string> args = {kSeahorse,     "--size",    "16x12", "--iterations", "2000",
                                   "--reference", "orbit.ref", "-o",    "a.png"};
  try {
    RenderCommand(args);
    ADD_FAILURE() << "a picture known to be wrong was written";
  } catch (const ProgramExit& refusal) {
    EXPECT_EQ(refusal.status, 1);
    const std::regex line(
        "cardioid: not written: after raising the precision, [1-9][0-9]* of ([1-9][0-9]*) pixels "
        "checked differ from the plain loop at [0-9]+ bits \\(--verify \\1:keep writes it all "
        "the same\\)");
    EXPECT_TRUE(std::regex_match(refusal.message, line)) << refusal.message;
    EXPECT_TRUE(std::regex_search(refusal.message, kDifference)) << refusal.message;
  }
  EXPECT_EQ(session.Names(), std::vector<std::string>{});

  args.insert(args.end(), {"--verify", "64:keep"});
  ::testing::internal::CaptureStderr();
  RenderCommand(args);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(err, std::regex("cardioid: [^\n]*\n"))) << err;
  EXPECT_TRUE(std::regex_search(err, kDifference)) << err;
  EXPECT_EQ(session.Names(), (std::vector<std::string>{"a.png", "orbit.ref"}));
  const std::string verified = PngTexts(session.Path("a.png")).at("Cardioid-Verified");
  EXPECT_TRUE(std::regex_match(verified, std::regex("[0-9]+/64 at [0-9]+ bits"))) << verified;
  EXPECT_FALSE(verified.starts_with("64/")) << verified;
}

TEST(Refusal, TheExplorerShowsAndSavesNothingOfThePictureAndSaysWhy) {
  const Session session;
  const InDirectory here(session.Dir());
  explore::View view;
  view.region = *RegionOfText(kSeahorse).first;
  view.width = 16;
  view.height = 12;
  view.iterations = 2000;
  view.automatic = false;
  Coloring coloring;
  coloring.smooth = true;
  coloring.map = *ParseMap("normal");
  explore::Explorer explorer(view, coloring, 2);
  explorer.FinishPicture();

  const auto picture = explorer.CurrentPicture();
  ASSERT_TRUE(picture->Refused());
  for (int j = 0; j < view.height; ++j) EXPECT_EQ(picture->RowLevel(j), explore::Picture::kNone);
  EXPECT_TRUE(explorer.Message().starts_with("not shown: ")) << explorer.Message();
  EXPECT_TRUE(std::regex_search(explorer.Message(), kDifference)) << explorer.Message();
  EXPECT_TRUE(explorer.StatusShown());
  EXPECT_NE(explorer.StatusText().find(" deltas, not shown: "), std::string::npos)
      << explorer.StatusText();

  explorer.Key({'s', 0});
  EXPECT_TRUE(explorer.Message().starts_with("explore-0001.png not written: "))
      << explorer.Message();
  explorer.Key({'S', 0});
  explorer.Key({'2', 0});
  EXPECT_TRUE(explorer.Message().starts_with("explore-0001.png not written: "))
      << explorer.Message();
  EXPECT_THROW(explorer.WritePng("a.png"), ProgramExit);
  EXPECT_EQ(session.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace cardioid::testing
