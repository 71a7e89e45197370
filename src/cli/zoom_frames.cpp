#include "cli/zoom_frames.h"

#include <algorithm>
#include <cmath>

#include "deep/workers.h"

namespace cardioid {

namespace {

// Frame rows a task makes: the keyframe rows under one frame row are under
// the next one too, so a band sums each keyframe row's taps once for its
// rows, not once for each.
constexpr int kBandRows = 8;

struct Tap {
  int index;
  double weight;
};

// The taps of one frame position along an axis of a keyframe: its place u
// there, and the keyframe pixels under a tent of radius `radius` about it,
// their weights summing to one.
struct Axis {
  std::vector<std::vector<Tap>> taps;
  std::vector<char> covered;  // whether the place lies on the keyframe
};

// Frame positions 0..n-1, whose sample points lie at (i - n/2) frame pixels
// from the centre, on a keyframe `size` pixels across whose pixels are
// `scale` times finer.
Axis AxisOf(int n, int size, double scale) {
  Axis axis;
  axis.taps.resize(n);
  axis.covered.resize(n);
  const double radius = std::max(scale, 1.0);
  for (int i = 0; i < n; ++i) {
    const double u = size / 2.0 + (i - n / 2.0) * scale;
    axis.covered[i] = u >= 0 && u <= size - 1;
    const int low = std::max(0, static_cast<int>(std::ceil(u - radius)));
    const int high = std::min(size - 1, static_cast<int>(std::floor(u + radius)));
    double total = 0;
    for (int p = low; p <= high; ++p) {
      const double weight = 1 - std::abs(p - u) / radius;
      if (weight <= 0) continue;
      axis.taps[i].push_back({p, weight});
      total += weight;
    }
    if (axis.taps[i].empty()) {
      axis.taps[i].push_back({std::clamp(static_cast<int>(std::lround(u)), 0, size - 1), 1});
      total = 1;
    }
    for (Tap& tap : axis.taps[i]) tap.weight /= total;
  }
  return axis;
}

// The share of a pixel's weight inside the set, and the weighted sum of the
// smooth counts outside it with their share.
struct Mix {
  double inside = 0;
  double outside = 0;
  double sum = 0;
};

// The same of a run of a frame row's pixels, each part in an array of its
// own, so that the rows' taps are weighed over the run in lanes.
struct Mixes {
  std::vector<double> inside;
  std::vector<double> outside;
  std::vector<double> sum;

  Mix At(std::size_t c) const { return {inside[c], outside[c], sum[c]}; }
};

// A keyframe's rows `low` to `high` each resampled along x at frame columns
// `first` to `end` - 1: the columns' taps summed, the share outside the set
// and the sum of the counts outside, which the rows' taps then weigh.
class RowSums {
 public:
  RowSums(const FrameSource& key, const Axis& x, int first, int end, int low, int high)
      : low_(low), columns_(end - first) {
    const std::size_t size = static_cast<std::size_t>(std::max(high - low + 1, 0)) * columns_;
    outside_.resize(size);
    sum_.resize(size);
    for (int r = low; r <= high; ++r) {
      const FrameSource::Sample* line = key.Row(r);
      const std::size_t at = static_cast<std::size_t>(r - low) * columns_;
      for (int i = first; i < end; ++i) {
        // Without branches, the boundary's pixels being inside and out at
        // random: a weight times 1 or 0 is that weight or 0 exactly.
        double outside = 0;
        double sum = 0;
        for (const Tap& column : x.taps[i]) {
          const FrameSource::Sample& p = line[column.index];
          const double weight = column.weight * p.outside;
          outside += weight;
          sum += weight * p.value;
        }
        outside_[at + i - first] = outside;
        sum_[at + i - first] = sum;
      }
    }
  }

  // The frame columns at the rows under `rows`, each pixel's taps weighed
  // in their order.
  void Sampled(const std::vector<Tap>& rows, Mixes& mixes) const {
    mixes.inside.assign(columns_, 0);
    mixes.outside.assign(columns_, 0);
    mixes.sum.assign(columns_, 0);
    for (const Tap& row : rows) {
      const std::size_t at = static_cast<std::size_t>(row.index - low_) * columns_;
      const double* outside = outside_.data() + at;
      const double* sum = sum_.data() + at;
      for (std::size_t c = 0; c < columns_; ++c) {
        mixes.outside[c] += row.weight * outside[c];
        mixes.inside[c] += row.weight * (1 - outside[c]);
        mixes.sum[c] += row.weight * sum[c];
      }
    }
  }

 private:
  int low_;
  std::size_t columns_;
  std::vector<double> outside_;
  std::vector<double> sum_;
};

// The keyframe rows under frame rows `first` to `end` - 1 (those the
// keyframe covers, unless `all`), lowest and highest; high < low where
// there are none.
std::pair<int, int> RowsUnder(const Axis& y, int first, int end, bool all) {
  int low = 1 << 30;
  int high = -1;
  for (int j = first; j < end; ++j) {
    if (!all && !y.covered[j]) continue;
    low = std::min(low, y.taps[j].front().index);
    high = std::max(high, y.taps[j].back().index);
  }
  return {low, high};
}

// The frame columns a keyframe covers, first and end; a keyframe centred
// where the frame is covers one run of them.
std::pair<int, int> CoveredColumns(const Axis& x) {
  const auto first = std::find(x.covered.begin(), x.covered.end(), 1);
  const auto end = std::find(first, x.covered.end(), 0);
  return {static_cast<int>(first - x.covered.begin()), static_cast<int>(end - x.covered.begin())};
}

deep::PixelCount PixelOf(const Mix& mix, uint32_t limit) {
  if (mix.inside > mix.outside) return {limit, 0};
  const double value = mix.sum / mix.outside;
  const double whole = std::clamp(std::floor(value), 1.0, static_cast<double>(limit - 1));
  return {static_cast<uint32_t>(whole), static_cast<float>(value - whole)};
}

// A sum of weighed shape samples, part by part.
struct Shape {
  double outside = 0;
  double distance = 0;
  double x = 0;
  double y = 0;
};

template <class Sample>
Shape Weighed(const Shape& a, double weight, const Sample& b) {
  return {a.outside + weight * b.outside, a.distance + weight * b.distance, a.x + weight * b.x,
          a.y + weight * b.y};
}

// RowSums' counterpart for a keyframe's shapes: its rows `low` to `high`
// resampled along x at frame columns `first` to `end` - 1, each part the
// taps' weighted sum (inside the set every part is 0, so it adds nothing).
class ShapeRowSums {
 public:
  ShapeRowSums(const ShapeSource& key, const Axis& x, int first, int end, int low, int high)
      : low_(low), columns_(end - first) {
    sums_.resize(static_cast<std::size_t>(std::max(high - low + 1, 0)) * columns_);
    for (int r = low; r <= high; ++r) {
      const ShapeSource::Sample* line = key.Row(r);
      Shape* sums = sums_.data() + static_cast<std::size_t>(r - low) * columns_;
      for (int i = first; i < end; ++i) {
        Shape sum{};
        for (const Tap& column : x.taps[i]) sum = Weighed(sum, column.weight, line[column.index]);
        sums[i - first] = sum;
      }
    }
  }

  // The frame columns at the rows under `rows`.
  void Sampled(const std::vector<Tap>& rows, std::vector<Shape>& shapes) const {
    shapes.assign(columns_, Shape{});
    for (const Tap& row : rows) {
      const Shape* sums = sums_.data() + static_cast<std::size_t>(row.index - low_) * columns_;
      for (std::size_t c = 0; c < columns_; ++c)
        shapes[c] = Weighed(shapes[c], row.weight, sums[c]);
    }
  }

 private:
  int low_;
  std::size_t columns_;
  std::vector<Shape> sums_;
};

// The axes of a frame `fraction` of the way from keyframe `shallow` to
// keyframe `deep`: frame pixels are 2^-fraction times the Height's pixels of
// the video's size, the keyframes' pixels kKeyframeMargin (and twice that)
// finer; and the columns the deeper one covers.
struct FrameAxes {
  FrameAxes(const deep::DeepView& shallow, const deep::DeepView& deep, double fraction, int width,
            int height)
      : shallow_scale(std::exp2(-fraction) * shallow.height / height),
        deep_scale(2 * std::exp2(-fraction) * deep.height / height),
        shallow_x(AxisOf(width, shallow.width, shallow_scale)),
        shallow_y(AxisOf(height, shallow.height, shallow_scale)),
        deep_x(AxisOf(width, deep.width, deep_scale)),
        deep_y(AxisOf(height, deep.height, deep_scale)) {
    const std::pair<int, int> covered = CoveredColumns(deep_x);
    deep_first = covered.first;
    deep_end = covered.second;
  }

  double shallow_scale;  // keyframe pixels a frame pixel spans
  double deep_scale;
  Axis shallow_x;
  Axis shallow_y;
  Axis deep_x;
  Axis deep_y;
  int deep_first = 0;
  int deep_end = 0;
};

}  // namespace

ShapeSource::ShapeSource(const Keyframe& key) : KeyframeSamples(key.view) {
  samples_.reserve(key.pixels.size());
  const bool directions = !key.directions.empty();
  for (std::size_t k = 0; k < key.pixels.size(); ++k) {
    if (key.pixels[k].count >= view_.iterations) {
      samples_.push_back({});
      continue;
    }
    const double direction = directions ? key.directions[k] : 0;
    samples_.push_back({1, key.distances[k], static_cast<float>(std::cos(direction)),
                        static_cast<float>(std::sin(direction))});
  }
}

FrameSource::FrameSource(const Keyframe& key) : KeyframeSamples(key.view) {
  samples_.reserve(key.pixels.size());
  for (const deep::PixelCount& p : key.pixels) {
    if (p.count >= view_.iterations) {
      samples_.push_back({0, 0});
    } else {
      samples_.push_back(
          {std::isfinite(p.fraction) ? p.Smooth() : static_cast<double>(p.count), 1});
    }
  }
}

uint32_t FrameIterations(const FrameSource& shallow, const FrameSource& deep, double fraction) {
  return fraction > 0 ? std::max(shallow.View().iterations, deep.View().iterations)
                      : shallow.View().iterations;
}

std::vector<deep::PixelCount> MakeFrame(
    const FrameSource& shallow, const FrameSource& deep, double fraction, int width, int height,
    int threads, const std::function<void(int, std::span<const deep::PixelCount>)>& made) {
  const FrameAxes axes(shallow.View(), deep.View(), fraction, width, height);
  const uint32_t limit = FrameIterations(shallow, deep, fraction);
  std::vector<deep::PixelCount> frame(static_cast<std::size_t>(width) * height);
  const int bands = (height + kBandRows - 1) / kBandRows;
  deep::RunTasks(
      bands, threads,
      [&](int band) {
        const int first = band * kBandRows;
        const int end = std::min(height, first + kBandRows);
        const auto [low, high] = RowsUnder(axes.shallow_y, first, end, true);
        const RowSums outer(shallow, axes.shallow_x, 0, width, low, high);
        const auto [deep_low, deep_high] =
            fraction > 0 ? RowsUnder(axes.deep_y, first, end, false) : std::pair{0, -1};
        const RowSums inner(deep, axes.deep_x, axes.deep_first, axes.deep_end, deep_low, deep_high);
        Mixes outers;
        Mixes inners;
        for (int j = first; j < end; ++j) {
          outer.Sampled(axes.shallow_y.taps[j], outers);
          const bool deep_row = fraction > 0 && axes.deep_y.covered[j];
          if (deep_row) inner.Sampled(axes.deep_y.taps[j], inners);
          for (int i = 0; i < width; ++i) {
            const bool covered = deep_row && axes.deep_x.covered[i];
            Mix mix;
            if (!covered || fraction < 1) mix = outers.At(i);
            if (covered) {
              const Mix in = inners.At(i - axes.deep_first);
              const double keep = 1 - fraction;
              mix = {keep * mix.inside + fraction * in.inside,
                     keep * mix.outside + fraction * in.outside,
                     keep * mix.sum + fraction * in.sum};
            }
            frame[static_cast<std::size_t>(j) * width + i] = PixelOf(mix, limit);
          }
        }
        if (made) {
          const std::size_t top = static_cast<std::size_t>(first) * width;
          made(first, std::span(frame).subspan(top, static_cast<std::size_t>(end - first) * width));
        }
      },
      [](int) {});
  return frame;
}

std::vector<deep::ShapedCount> MakeShapedFrame(
    const FrameSource& shallow, const FrameSource& deep, const ShapeSource& shallow_shapes,
    const ShapeSource& deep_shapes, double fraction, int width, int height, int threads,
    const std::function<void(int, std::span<const deep::ShapedCount>)>& made) {
  const FrameAxes axes(shallow.View(), deep.View(), fraction, width, height);
  const uint32_t limit = FrameIterations(shallow, deep, fraction);
  std::vector<deep::ShapedCount> frame(static_cast<std::size_t>(width) * height);
  // Each band's shapes beside its counts, as MakeFrame hands them over.
  const auto band = [&](int first, std::span<const deep::PixelCount> counts) {
    const int end = first + static_cast<int>(counts.size()) / width;
    const auto [low, high] = RowsUnder(axes.shallow_y, first, end, true);
    const ShapeRowSums outer(shallow_shapes, axes.shallow_x, 0, width, low, high);
    const auto [deep_low, deep_high] =
        fraction > 0 ? RowsUnder(axes.deep_y, first, end, false) : std::pair{0, -1};
    const ShapeRowSums inner(deep_shapes, axes.deep_x, axes.deep_first, axes.deep_end, deep_low,
                             deep_high);
    std::vector<Shape> outers;
    std::vector<Shape> inners;
    for (int j = first; j < end; ++j) {
      outer.Sampled(axes.shallow_y.taps[j], outers);
      const bool deep_row = fraction > 0 && axes.deep_y.covered[j];
      if (deep_row) inner.Sampled(axes.deep_y.taps[j], inners);
      for (int i = 0; i < width; ++i) {
        const std::size_t at = static_cast<std::size_t>(j) * width + i;
        deep::ShapedCount& pixel = frame[at];
        static_cast<deep::PixelCount&>(pixel) =
            counts[at - static_cast<std::size_t>(first) * width];
        if (pixel.count >= limit) continue;
        // Distances in frame pixels, then blended as the counts are.
        const bool covered = deep_row && axes.deep_x.covered[i];
        Shape mix{};
        if (!covered || fraction < 1) {
          const Shape& out = outers[i];
          mix = {out.outside, out.distance / axes.shallow_scale, out.x, out.y};
        }
        if (covered) {
          const Shape& in = inners[i - axes.deep_first];
          const double keep = 1 - fraction;
          mix = {keep * mix.outside + fraction * in.outside,
                 keep * mix.distance + fraction * in.distance / axes.deep_scale,
                 keep * mix.x + fraction * in.x, keep * mix.y + fraction * in.y};
        }
        pixel.distance = static_cast<float>(mix.distance / mix.outside);
        pixel.direction = static_cast<float>(std::atan2(mix.y, mix.x));
      }
    }
    if (made) {
      const std::size_t top = static_cast<std::size_t>(first) * width;
      made(first, std::span<const deep::ShapedCount>(frame).subspan(top, counts.size()));
    }
  };
  MakeFrame(shallow, deep, fraction, width, height, threads, band);
  return frame;
}

}  // namespace cardioid
