#include "cli/zoom_frames.h"

#include <algorithm>
#include <cmath>

#include "deep/workers.h"

namespace cardioid {

namespace {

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

Mix Sampled(const Keyframe& key, const std::vector<Tap>& columns, const std::vector<Tap>& rows) {
  Mix mix;
  const uint32_t limit = key.view.iterations;
  for (const Tap& row : rows) {
    const deep::PixelCount* line = key.pixels.data() + static_cast<std::size_t>(row.index) *
                                                           static_cast<std::size_t>(key.view.width);
    // The row's taps summed first, then weighed by the row's weight; without
    // branches, the boundary's pixels being inside and out at random.
    double outside = 0;
    double sum = 0;
    for (const Tap& column : columns) {
      const deep::PixelCount& p = line[column.index];
      const double value = std::isfinite(p.fraction) ? p.Smooth() : static_cast<double>(p.count);
      const double weight = p.count < limit ? column.weight : 0.0;
      outside += weight;
      sum += weight * value;
    }
    mix.outside += row.weight * outside;
    mix.inside += row.weight * (1 - outside);
    mix.sum += row.weight * sum;
  }
  return mix;
}

deep::PixelCount PixelOf(const Mix& mix, uint32_t limit) {
  if (mix.inside > mix.outside) return {limit, 0};
  const double value = mix.sum / mix.outside;
  const double whole = std::clamp(std::floor(value), 1.0, static_cast<double>(limit - 1));
  return {static_cast<uint32_t>(whole), static_cast<float>(value - whole)};
}

// A Mix with the escaped taps' weighted distances (in frame pixels) and
// direction vectors.
struct ShapedMix {
  Mix counts;
  double distance = 0;
  double x = 0, y = 0;
};

ShapedMix SampledShapes(const Keyframe& key, const std::vector<Tap>& columns,
                        const std::vector<Tap>& rows, double scale) {
  ShapedMix mix{Sampled(key, columns, rows)};
  const uint32_t limit = key.view.iterations;
  const bool slope = !key.directions.empty();
  for (const Tap& row : rows) {
    const std::size_t top = static_cast<std::size_t>(row.index) * key.view.width;
    for (const Tap& column : columns) {
      const std::size_t k = top + column.index;
      if (key.pixels[k].count >= limit) continue;
      const double weight = row.weight * column.weight;
      mix.distance += weight * key.distances[k] / scale;
      if (slope) {
        mix.x += weight * std::cos(key.directions[k]);
        mix.y += weight * std::sin(key.directions[k]);
      }
    }
  }
  return mix;
}

}  // namespace

std::vector<deep::ShapedCount> MakeShapedFrame(const Keyframe& shallow, const Keyframe& deep,
                                               double fraction, int width, int height,
                                               int threads) {
  // The scales and axes as MakeFrame's.
  const double shrink = std::exp2(-fraction);
  const double shallow_scale = shrink * shallow.view.height / height;
  const double deep_scale = 2 * shrink * deep.view.height / height;
  const Axis shallow_x = AxisOf(width, shallow.view.width, shallow_scale);
  const Axis shallow_y = AxisOf(height, shallow.view.height, shallow_scale);
  const Axis deep_x = AxisOf(width, deep.view.width, deep_scale);
  const Axis deep_y = AxisOf(height, deep.view.height, deep_scale);
  const uint32_t limit = shallow.view.iterations;
  std::vector<deep::ShapedCount> frame(static_cast<std::size_t>(width) * height);
  deep::RunTasks(
      height, threads,
      [&](int j) {
        for (int i = 0; i < width; ++i) {
          const bool covered = fraction > 0 && deep_x.covered[i] && deep_y.covered[j];
          ShapedMix mix;
          if (!covered || fraction < 1) {
            mix = SampledShapes(shallow, shallow_x.taps[i], shallow_y.taps[j], shallow_scale);
          }
          if (covered) {
            const ShapedMix inner = SampledShapes(deep, deep_x.taps[i], deep_y.taps[j], deep_scale);
            const double keep = 1 - fraction;
            const auto blend = [&](double a, double b) { return keep * a + fraction * b; };
            mix = {{blend(mix.counts.inside, inner.counts.inside),
                    blend(mix.counts.outside, inner.counts.outside),
                    blend(mix.counts.sum, inner.counts.sum)},
                   blend(mix.distance, inner.distance),
                   blend(mix.x, inner.x),
                   blend(mix.y, inner.y)};
          }
          deep::ShapedCount& pixel = frame[static_cast<std::size_t>(j) * width + i];
          static_cast<deep::PixelCount&>(pixel) = PixelOf(mix.counts, limit);
          if (pixel.count >= limit) continue;
          pixel.distance = static_cast<float>(mix.distance / mix.counts.outside);
          pixel.direction = static_cast<float>(std::atan2(mix.y, mix.x));
        }
      },
      [](int) {});
  return frame;
}

std::vector<deep::PixelCount> MakeFrame(const Keyframe& shallow, const Keyframe& deep,
                                        double fraction, int width, int height, int threads) {
  // Frame pixels are 2^-fraction times the Height's pixels of the video's
  // size; the keyframes' pixels kKeyframeMargin (and twice that) finer.
  const double shrink = std::exp2(-fraction);
  const double shallow_scale = shrink * shallow.view.height / height;
  const double deep_scale = 2 * shrink * deep.view.height / height;
  const Axis shallow_x = AxisOf(width, shallow.view.width, shallow_scale);
  const Axis shallow_y = AxisOf(height, shallow.view.height, shallow_scale);
  const Axis deep_x = AxisOf(width, deep.view.width, deep_scale);
  const Axis deep_y = AxisOf(height, deep.view.height, deep_scale);
  const uint32_t limit = shallow.view.iterations;
  std::vector<deep::PixelCount> frame(static_cast<std::size_t>(width) * height);
  deep::RunTasks(
      height, threads,
      [&](int j) {
        for (int i = 0; i < width; ++i) {
          const bool covered = fraction > 0 && deep_x.covered[i] && deep_y.covered[j];
          Mix mix;
          if (!covered || fraction < 1)
            mix = Sampled(shallow, shallow_x.taps[i], shallow_y.taps[j]);
          if (covered) {
            const Mix inner = Sampled(deep, deep_x.taps[i], deep_y.taps[j]);
            const double keep = 1 - fraction;
            mix = {keep * mix.inside + fraction * inner.inside,
                   keep * mix.outside + fraction * inner.outside,
                   keep * mix.sum + fraction * inner.sum};
          }
          frame[static_cast<std::size_t>(j) * width + i] = PixelOf(mix, limit);
        }
      },
      [](int) {});
  return frame;
}

}  // namespace cardioid
