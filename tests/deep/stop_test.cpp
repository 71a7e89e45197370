// The deep engine's long loops give up once their stop is set: a pixel that
// never escapes under a limit that would take minutes, the plain MPFR loop
// at thousands of bits, and the BLA table of a long orbit or the tip's.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "deep/deep_picture.h"
#include "deep/mp_real.h"
#include "deep/plain_check.h"

namespace cardioid::deep {
namespace {

// The most a count may be asked for: 4.3e9 passes, minutes for one pixel.
constexpr uint32_t kEndless = UINT32_MAX;

// `work` with a stop that another thread sets a little after it starts; it
// must throw Stopped rather than run to its end.
template <class Work>
void ExpectStoppedFromAnotherThread(const Work& work) {
  StopFlag stop{false};
  const std::jthread setter([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
  });
  EXPECT_THROW(work(&stop), Stopped);
}

TEST(DeepStop, APixelThatNeverEscapesGivesUpInEveryNumberType) {
  // The centre escapes after a few passes, the pixel at the left edge lies in
  // the cardioid (c = 0.2267): it is rebased again and again and iterates to
  // the limit in its own loop.
  const DeepView view{ParseExactRegion("0.26,0,0.05"), 40, 30, kEndless};
  for (const DeltaKind kind :
       {DeltaKind::Double, DeltaKind::Scaled, DeltaKind::Extended, DeltaKind::Wide}) {
    const DeepPicture picture(view, StartingBits(view), kind, [](uint64_t) {});
    ExpectStoppedFromAnotherThread(
        [&picture](const StopFlag* stop) { picture.Count(0, 15, stop); });
  }
}

TEST(DeepStop, ThePlainLoopGivesUpAtThousandsOfBits) {
  const mpfr_prec_t bits = 4096;
  MpReal cx(bits), cy(bits);
  mpfr_set_d(cx.get(), -0.1, MPFR_RNDN);
  mpfr_set_zero(cy.get(), 1);
  ExpectStoppedFromAnotherThread(
      [&](const StopFlag* stop) { PlainCount(cx.get(), cy.get(), bits, kEndless, stop); });
}

TEST(DeepStop, TheBlaTableOfALongOrbitGivesUp) {
  // An orbit settling at the fixed point of c = -0.1: at a limit of millions
  // its table takes a tenth of a second and more to build, and its first
  // look at the stop comes before the first skip.
  std::vector<Complex<double>> orbit(1 << 16);
  for (std::size_t n = 1; n < orbit.size(); ++n) {
    const Complex<double>& z = orbit[n - 1];
    orbit[n] = {z.re * z.re - z.im * z.im - 0.1, 2 * z.re * z.im};
  }
  const StopFlag stop{true};
  EXPECT_THROW(Perturbation<double>(orbit, 1e-20, &stop), Stopped);
  const StopFlag go{false};
  EXPECT_GT(Perturbation<double>(orbit, 1e-20, &go).Bytes(), orbit.size() * sizeof orbit[0]);
}

TEST(DeepStop, TheTipsOrbitOfALongLimitGivesUp) {
  // Beside -2 the reference is c = -2's orbit, made to the limit at once.
  const DeepView view{ParseExactRegion("-2,0,1e-30"), 8, 6, 1 << 24};
  const StopFlag stop{true};
  EXPECT_THROW(DeepPicture(
                   view, StartingBits(view), DeltaKind::Double, [](uint64_t) {}, &stop),
               Stopped);
}

}  // namespace
}  // namespace cardioid::deep
