#include "deep/deep_render.h"

#include <algorithm>
#include <cmath>
#include <map>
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
  // Each step can be undone (a shift-xor, or a product with an odd number), so distinct indices
  // get distinct keys and the sort below meets no equal ones.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The rule's precision and type, where the tries of a reference made here start.
OrbitPrecision FirstTry(const DeepView& view) {
  return {StartingBits(view), StartingKind(view)};
}

// The check's budget: a quarter of the render's work, and never fewer
// pixels than the least or more than the most.
constexpr double kBudgetShare = 0.25;
constexpr int kLeastBudgetPixels = 8;
constexpr int kMostBudgetPixels = 64;

// Estimated work, in nanoseconds of one core of the kind the constants were
// measured on (a plain pixel at 4,416 bits and 32,000 iterations took 37 ms,
// one at about 700 bits and 35,000 iterations 9 ms, and the rows of `e113`
// and `e1000` 5.5 microseconds a pixel): only the ratios count.
//
// One iteration of an MPFR loop at `bits`: a fixed cost, a linear one in the
// limbs, and the growth of the multiplications past a few dozen limbs.
double MpIterationWork(mpfr_prec_t bits) {
  const double limbs = static_cast<double>((bits + 63) / 64);
  return 150 + 15 * limbs + limbs * limbs / 20;
}

// A pixel of the rows: hardware passes, of which skips leave about this many
// at most however long the orbit.
constexpr double kPassWork = 2;
constexpr double kMostPixelPasses = 2500;

// The try after the `attempt`-th, whose sample differed.
OrbitPrecision NextTry(const OrbitPrecision& last, int attempt) {
  return {(last.bits + last.bits / 2 + 31) / 32 * 32, attempt >= 2 ? Wider(last.kind) : last.kind};
}

}  // namespace

std::string Verification::Text() const {
  return std::to_string(agreed) + "/" + std::to_string(checked) + " at " + std::to_string(bits) +
         " bits" + (budget ? ", budget" : "");
}

namespace {

// The grid of the picture's pixels a sample of `count` is chosen from: about
// four points a sample pixel, point g of gw x gh at the centre of its cell.
struct SampleGrid {
  int gw;
  int gh;
  int width;
  int height;

  SampleGrid(const DeepView& view, int count) : width(view.width), height(view.height) {
    const int side = std::max(32, static_cast<int>(std::ceil(std::sqrt(4.0 * count))));
    gw = std::min(view.width, side);
    gh = std::min(view.height, side);
  }
  int Column(int g) const { return static_cast<int>((2LL * g + 1) * width / (2 * gw)); }
  int Row(int g) const { return static_cast<int>((2LL * g + 1) * height / (2 * gh)); }
  std::pair<int, int> Pixel(int index) const { return {Column(index % gw), Row(index / gw)}; }
  std::size_t Points() const { return static_cast<std::size_t>(gw) * gh; }
  std::size_t Wanted(int count) const { return std::min<std::size_t>(count, Points()); }
};

// The spread half of a sample of `count`: every k-th grid point in order.
// It needs no counts, so it is known before the picture is.
std::set<int> SpreadIndices(const SampleGrid& grid, int count) {
  std::set<int> chosen;
  if (count <= 0) return chosen;
  const std::size_t wanted = grid.Wanted(count);
  const std::size_t spread = wanted - wanted / 2;
  for (std::size_t k = 0; k < spread; ++k) {
    chosen.insert(static_cast<int>(k * grid.Points() / spread));
  }
  return chosen;
}

std::vector<std::pair<int, int>> SpreadPixels(const DeepView& view, int count) {
  const SampleGrid grid(view, count);
  std::vector<std::pair<int, int>> pixels;
  for (const int index : SpreadIndices(grid, count)) pixels.push_back(grid.Pixel(index));
  return pixels;
}

uint32_t PlainPixelCount(const DeepView& view, std::pair<int, int> pixel, mpfr_prec_t bits,
                         const StopFlag* stop) {
  MpReal cx(bits), cy(bits);
  PixelPoint(view, pixel.first, pixel.second, cx.get(), cy.get());
  return PlainCount(cx.get(), cy.get(), bits, view.iterations, stop);
}

}  // namespace

std::string Verification::Difference() const {
  return std::to_string(checked - agreed) + " of " + std::to_string(checked) +
         " pixels checked differ from the plain loop at " + std::to_string(bits) + " bits";
}

int BudgetPixels(const DeepView& view) {
  const double iterations = view.iterations;
  const mpfr_prec_t bits = FirstTry(view).bits;
  const double rows = static_cast<double>(view.width) * view.height * kPassWork *
                      std::min(iterations, kMostPixelPasses);
  const double render = iterations * MpIterationWork(bits) + rows;
  const double pixel = iterations * MpIterationWork(CheckBits(bits));
  const double fitting = std::floor(kBudgetShare * render / pixel);
  return static_cast<int>(std::clamp<double>(fitting, kLeastBudgetPixels, kMostBudgetPixels));
}

std::vector<std::pair<int, int>> SamplePixels(const DeepPicture& picture, int count, int threads,
                                              const StopFlag* stop) {
  const DeepView& view = picture.View();
  if (count <= 0) return {};
  const SampleGrid grid(view, count);
  const int gw = grid.gw;
  const int gh = grid.gh;
  std::vector<uint32_t> counts(grid.Points());
  RunTasks(
      gh, threads,
      [&](int gy) {
        for (int gx = 0; gx < gw; ++gx)
          counts[gy * gw + gx] = picture.Count(grid.Column(gx), grid.Row(gy), stop).count;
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
  const std::size_t wanted = grid.Wanted(count);
  std::set<int> chosen = SpreadIndices(grid, count);
  std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.score != b.score ? a.score > b.score : a.order < b.order;
  });
  for (std::size_t k = 0; k < points.size() && chosen.size() < wanted; ++k) {
    chosen.insert(points[k].index);
  }
  std::vector<std::pair<int, int>> sample;
  for (const int index : chosen) sample.push_back(grid.Pixel(index));
  return sample;
}

Verification Verify(const DeepPicture& picture, std::span<const std::pair<int, int>> sample,
                    mpfr_prec_t bits, int threads, const std::function<void(int)>& checked,
                    const StopFlag* stop, const std::map<std::pair<int, int>, uint32_t>& known) {
  const DeepView& view = picture.View();
  std::vector<char> agrees(sample.size());
  RunTasks(
      static_cast<int>(sample.size()), threads,
      [&](int k) {
        const auto found = known.find(sample[k]);
        const uint32_t plain =
            found != known.end() ? found->second : PlainPixelCount(view, sample[k], bits, stop);
        agrees[k] = plain == picture.Count(sample[k].first, sample[k].second, stop).count;
      },
      checked);
  const int agreed = static_cast<int>(std::count(agrees.begin(), agrees.end(), 1));
  return {static_cast<int>(sample.size()), agreed, bits};
}

CheckedPicture MakeCheckedPicture(const DeepView& view, std::optional<int> pixels, int threads,
                                  std::optional<DeepPicture> loaded, const DeepProgress& progress) {
  // Chosen from the view before anything is computed, so that the spread
  // half can start with the orbit and every strip checks alike.
  const int verify = pixels.value_or(BudgetPixels(view));
  OrbitPrecision at = loaded ? OrbitPrecision{loaded->Bits(), loaded->Kind()} : FirstTry(view);
  for (int attempt = 1;; ++attempt) {
    const mpfr_prec_t check_bits = CheckBits(at.bits);
    // The sample's spread half is counted by the plain loop on the other
    // threads while this one computes the orbit, which it does not need.
    const std::vector<std::pair<int, int>> spread = SpreadPixels(view, verify);
    std::vector<uint32_t> spread_counts(spread.size());
    std::optional<DeepPicture> made;
    RunTasks(
        static_cast<int>(spread.size()), threads,
        [&](int k) {
          spread_counts[k] = PlainPixelCount(view, spread[k], check_bits, progress.stop);
        },
        [](int) {},
        [&] {
          made.emplace(loaded ? std::move(*loaded)
                              : DeepPicture(view, at.bits, at.kind, progress.orbit, progress.stop));
        });
    loaded.reset();
    DeepPicture picture = std::move(*made);
    std::map<std::pair<int, int>, uint32_t> known;
    for (std::size_t k = 0; k < spread.size(); ++k) known[spread[k]] = spread_counts[k];
    progress.checking(0, verify);
    const auto sample = SamplePixels(picture, verify, threads, progress.stop);
    Verification verification = Verify(
        picture, sample, check_bits, threads,
        [&](int done) { progress.checking(done, static_cast<int>(sample.size())); }, progress.stop,
        known);
    verification.budget = !pixels;
    if (verification.Agrees() || attempt == kTries) {
      return {std::move(picture), verification};
    }
    at = NextTry(at, attempt);
  }
}

std::vector<OrbitPrecision> Tries(const DeepView& view) {
  std::vector<OrbitPrecision> tries = {FirstTry(view)};
  for (int attempt = 1; attempt < kTries; ++attempt) {
    tries.push_back(NextTry(tries.back(), attempt));
  }
  return tries;
}

namespace {

// CountRows for pixels of either kind, each row made by `make` (j, out).
template <class Pixel>
void CountBands(const DeepPicture& picture, int first, int end, int threads,
                const std::function<void(int, Pixel*)>& make,
                const std::function<void(std::span<const Pixel>)>& row,
                const std::function<void(long long)>& progress) {
  const int width = picture.View().width;
  const int band_rows =
      static_cast<int>(std::clamp<long long>(kBandPixels / width, 1, std::max(end - first, 1)));
  std::vector<Pixel> band(static_cast<std::size_t>(band_rows) * width);
  // The band whose rows are handed on while the next is counted; a second
  // buffer only where there is a next band.
  std::vector<Pixel> counted;
  int counted_rows = 0;
  const auto hand_on = [&] {
    for (int k = 0; k < counted_rows; ++k) {
      row(std::span<const Pixel>(counted).subspan(static_cast<std::size_t>(k) * width, width));
    }
  };
  long long done = 0;
  for (int top = first; top < end; top += band_rows) {
    const int rows = std::min(band_rows, end - top);
    RunTasks(
        rows, threads,
        [&](int k) { make(top + k, band.data() + static_cast<std::size_t>(k) * width); },
        [&](int finished) { progress(done + static_cast<long long>(finished) * width); }, hand_on);
    done += static_cast<long long>(rows) * width;
    band.swap(counted);
    counted_rows = rows;
    if (top + rows < end) band.resize(counted.size());
  }
  hand_on();
}

}  // namespace

void CountRows(const DeepPicture& picture, int first, int end, int threads,
               const std::function<void(std::span<const PixelCount>)>& row,
               const std::function<void(long long)>& progress, const StopFlag* stop) {
  CountBands<PixelCount>(
      picture, first, end, threads, [&](int j, PixelCount* out) { picture.Row(j, out, stop); }, row,
      progress);
}

void CountShapedRows(const DeepPicture& picture, int first, int end, int threads,
                     const std::function<void(std::span<const ShapedCount>)>& row,
                     const std::function<void(long long)>& progress, const StopFlag* stop) {
  CountBands<ShapedCount>(
      picture, first, end, threads,
      [&](int j, ShapedCount* out) { picture.ShapedRow(j, out, stop); }, row, progress);
}

}  // namespace cardioid::deep
