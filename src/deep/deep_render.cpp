#include "deep/deep_render.h"

#include <algorithm>
#include <set>

#include "deep/mp_real.h"
#include "deep/plain_check.h"
#include "deep/workers.h"

namespace cardioid::deep {

namespace {

constexpr int kTries = 3;
// Pixels of a band of rows at most, unless a single row is wider; two bands
// are held, one counted while the other's rows are handed on.
constexpr long long kBandPixels = 1 << 19;

// A fixed shuffle of grid points, so that ties are broken the same way always.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace

std::string Verification::Text() const {
  return std::to_string(agreed) + "/" + std::to_string(checked) + " at " + std::to_string(bits) +
         " bits";
}

std::vector<std::pair<int, int>> SamplePixels(const DeepPicture& picture, int count, int threads,
                                              const StopFlag* stop) {
  const DeepView& view = picture.View();
  if (count <= 0) return {};
  // A grid of about four points a sample pixel.
  const int side = std::max(32, static_cast<int>(std::ceil(std::sqrt(4.0 * count))));
  const int gw = std::min(view.width, side);
  const int gh = std::min(view.height, side);
  const auto column = [&](int g) {
    return static_cast<int>((2LL * g + 1) * view.width / (2 * gw));
  };
  const auto row = [&](int g) { return static_cast<int>((2LL * g + 1) * view.height / (2 * gh)); };
  std::vector<uint32_t> counts(static_cast<std::size_t>(gw) * gh);
  RunTasks(
      gh, threads,
      [&](int gy) {
        for (int gx = 0; gx < gw; ++gx)
          counts[gy * gw + gx] = picture.Count(column(gx), row(gy), stop).count;
      },
      [](int) {});
  struct Point {
    int score;
    uint32_t order;
    int index;
  };
  std::vector<Point> points;
  for (int gy = 0; gy < gh; ++gy) {
    for (int gx = 0; gx < gw; ++gx) {
      const uint32_t n = counts[gy * gw + gx];
      int score = 0;
      if (gx > 0 && counts[gy * gw + gx - 1] != n) ++score;
      if (gx + 1 < gw && counts[gy * gw + gx + 1] != n) ++score;
      if (gy > 0 && counts[(gy - 1) * gw + gx] != n) ++score;
      if (gy + 1 < gh && counts[(gy + 1) * gw + gx] != n) ++score;
      const int index = gy * gw + gx;
      points.push_back({score, Mix(static_cast<uint32_t>(index)), index});
    }
  }
  const std::size_t wanted = std::min<std::size_t>(count, points.size());
  std::set<int> chosen;
  // Half spread: every k-th grid point in order.
  const std::size_t spread = wanted - wanted / 2;
  for (std::size_t k = 0; k < spread; ++k)
    chosen.insert(static_cast<int>(k * points.size() / spread));
  std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.score != b.score ? a.score > b.score : a.order < b.order;
  });
  for (std::size_t k = 0; k < points.size() && chosen.size() < wanted; ++k) {
    chosen.insert(points[k].index);
  }
  std::vector<std::pair<int, int>> sample;
  for (const int index : chosen) sample.emplace_back(column(index % gw), row(index / gw));
  return sample;
}

Verification Verify(const DeepPicture& picture, std::span<const std::pair<int, int>> sample,
                    mpfr_prec_t bits, int threads, const std::function<void(int)>& checked,
                    const StopFlag* stop) {
  const DeepView& view = picture.View();
  std::vector<char> agrees(sample.size());
  RunTasks(
      static_cast<int>(sample.size()), threads,
      [&](int k) {
        const auto [i, j] = sample[k];
        MpReal cx(bits), cy(bits);
        PixelPoint(view, i, j, cx.get(), cy.get());
        agrees[k] = PlainCount(cx.get(), cy.get(), bits, view.iterations, stop) ==
                    picture.Count(i, j, stop).count;
      },
      checked);
  const int agreed = static_cast<int>(std::count(agrees.begin(), agrees.end(), 1));
  return {static_cast<int>(sample.size()), agreed, bits};
}

CheckedPicture MakeCheckedPicture(const DeepView& view, int verify, int threads,
                                  std::optional<DeepPicture> loaded, const DeepProgress& progress) {
  mpfr_prec_t bits = loaded ? loaded->Bits() : StartingBits(view);
  DeltaKind kind = loaded ? loaded->Kind() : StartingKind(view);
  for (int attempt = 1;; ++attempt) {
    DeepPicture picture =
        loaded ? std::move(*loaded) : DeepPicture(view, bits, kind, progress.orbit, progress.stop);
    loaded.reset();
    progress.checking(0, verify);
    const auto sample = SamplePixels(picture, verify, threads, progress.stop);
    Verification verification = Verify(
        picture, sample, CheckBits(bits), threads,
        [&](int done) { progress.checking(done, static_cast<int>(sample.size())); }, progress.stop);
    if (verification.agreed == verification.checked || attempt == kTries) {
      return {std::move(picture), verification};
    }
    bits = (bits + bits / 2 + 31) / 32 * 32;
    if (attempt >= 2) kind = Wider(kind);
  }
}

void CountRows(const DeepPicture& picture, int first, int end, int threads,
               const std::function<void(std::span<const PixelCount>)>& row,
               const std::function<void(long long)>& progress, const StopFlag* stop) {
  const int width = picture.View().width;
  const int band_rows =
      static_cast<int>(std::clamp<long long>(kBandPixels / width, 1, std::max(end - first, 1)));
  std::vector<PixelCount> band(static_cast<std::size_t>(band_rows) * width);
  std::vector<PixelCount> counted(band.size());
  int counted_rows = 0;
  const auto hand_on = [&] {
    for (int k = 0; k < counted_rows; ++k) {
      row(std::span<const PixelCount>(counted).subspan(static_cast<std::size_t>(k) * width, width));
    }
  };
  long long done = 0;
  for (int top = first; top < end; top += band_rows) {
    const int rows = std::min(band_rows, end - top);
    RunTasks(
        rows, threads,
        [&](int k) {
          picture.Row(top + k, band.data() + static_cast<std::size_t>(k) * width, stop);
        },
        [&](int finished) { progress(done + static_cast<long long>(finished) * width); }, hand_on);
    done += static_cast<long long>(rows) * width;
    band.swap(counted);
    counted_rows = rows;
  }
  hand_on();
}

}  // namespace cardioid::deep
