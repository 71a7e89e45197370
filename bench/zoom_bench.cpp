// zoom's three stages for a 1920 x 1080 video at 60 frames a second, 4
// seconds a doubling, from the full view to e113: one keyframe at the
// target's depth as a job renders it, the frames made from two keyframes,
// and their encoding to H.264. The whole video (hundreds of keyframes and
// some 90,000 frames) takes too long to run here; its time is the keyframe
// count times a keyframe's, and the frame count times a frame's.
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "benches.h"
#include "cli/video_encoder.h"
#include "cli/zoom_frames.h"
#include "cli/zoom_plan.h"
#include "deep/deep_render.h"
#include "image/picture_colors.h"
#include "rendering/render_setup.h"
#include "scratch_directory.h"

namespace cardioid::bench {

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerDoubling = 4 * 60;
// The keyframes the frames are made from: shallow ones, quick to render,
// their counts resampled as any others'.
constexpr uint32_t kFrameIterations = 1000;

// The keyframe of `height` about the region, with its pixels' shapes for
// `shade`.
Keyframe KeyframeOf(const std::string& region, const std::string& height, int threads,
                    ShadeKind shade) {
  const deep::ExactRegion target = deep::ParseExactRegion(region);
  const deep::DeepView view{{target.cx, target.cy, height},
                            kWidth * kKeyframeMargin,
                            kHeight * kKeyframeMargin,
                            kFrameIterations};
  const deep::CheckedPicture checked =
      deep::MakeCheckedPicture(view, 0, threads, std::nullopt, {[](uint64_t) {}, [](int, int) {}});
  Keyframe key{view, {}};
  if (shade != ShadeKind::None) {
    deep::CountShapedRows(
        checked.picture, 0, view.height, threads,
        [&key](std::span<const deep::ShapedCount> row) {
          for (const deep::ShapedCount& p : row) {
            key.pixels.push_back(p);
            key.distances.push_back(p.distance);
            key.directions.push_back(p.direction);
          }
        },
        [](long long) {});
    return key;
  }
  deep::CountRows(
      checked.picture, 0, view.height, threads,
      [&key](std::span<const deep::PixelCount> row) {
        key.pixels.insert(key.pixels.end(), row.begin(), row.end());
      },
      [](long long) {});
  return key;
}

// Frames of one doubling in 24-bit colour, one after another, lit by
// `shade` where it is one.
class FrameMaker {
 public:
  FrameMaker(const std::string& region, int threads, ShadeKind shade = ShadeKind::None)
      : FrameMaker(KeyframeOf(region, "4", threads, shade), KeyframeOf(region, "2", threads, shade),
                   shade, threads) {}

  const std::vector<uint8_t>& Next() {
    const double fraction = static_cast<double>(made_++ % kFramesPerDoubling) / kFramesPerDoubling;
    // Each band coloured on the thread that made it, as zoom colours it.
    rgb_.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    const auto color = [this](int first, auto rows) {
      std::vector<uint8_t> line;
      line.reserve(rows.size() * 3);
      colors_.Color(rows, line);
      std::copy(line.begin(), line.end(), rgb_.begin() + static_cast<long>(first) * kWidth * 3);
    };
    if (shallow_shapes_) {
      MakeShapedFrame(shallow_, deep_, *shallow_shapes_, *deep_shapes_, fraction, kWidth, kHeight,
                      threads_, color);
    } else {
      MakeFrame(shallow_, deep_, fraction, kWidth, kHeight, threads_, color);
    }
    return rgb_;
  }

 private:
  FrameMaker(const Keyframe& shallow, const Keyframe& deep, ShadeKind shade, int threads)
      : shallow_(shallow),
        deep_(deep),
        colors_(Smooth(shade), kFrameIterations, false),
        threads_(threads) {
    if (shade == ShadeKind::None) return;
    shallow_shapes_.emplace(shallow);
    deep_shapes_.emplace(deep);
  }

  static Coloring Smooth(ShadeKind shade) {
    Coloring coloring;
    coloring.smooth = true;
    coloring.shade.kind = shade;
    return coloring;
  }

  FrameSource shallow_;
  FrameSource deep_;
  std::optional<ShapeSource> shallow_shapes_;
  std::optional<ShapeSource> deep_shapes_;
  RowColors colors_;
  int threads_;
  std::vector<uint8_t> rgb_;
  long made_ = 0;
};

}  // namespace

void ZoomKeyframe(benchmark::State& state, const DeepLocation& location, int threads) {
  const ScratchDirectory dir;
  const ZoomPlan plan(deep::ParseExactRegion(location.region), "4", 2);
  const std::string last = std::to_string(plan.Keyframes() - 1);
  RunForPeakMemory(
      state,
      {"zoom", location.region, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
       "--iterations", std::to_string(location.iterations), "--threads", std::to_string(threads),
       "--keyframes", "kf", "--jobs", last + ":" + last, "--quiet"});
  state.counters["keyframes"] = plan.Keyframes();
  state.counters["frames"] = std::round(
      ZoomPlan::Doublings(deep::ParseExactRegion(location.region), "4") * kFramesPerDoubling);
}

void ZoomFrames(benchmark::State& state, const DeepLocation& location, int threads,
                ShadeKind shade) {
  FrameMaker frames(location.region, threads, shade);
  for (auto _ : state) benchmark::DoNotOptimize(frames.Next().data());
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ZoomEncoding(benchmark::State& state, const DeepLocation& location, int threads) {
  const ScratchDirectory dir;
  FrameMaker frames(location.region, threads);
  VideoEncoder video({"zoom.mp4", Container::Mp4, kWidth, kHeight, 60, {}});
  for (auto _ : state) {
    const std::vector<uint8_t>& rgb = frames.Next();
    const auto start = std::chrono::steady_clock::now();
    video.Frame(rgb);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const auto start = std::chrono::steady_clock::now();
  video.Finish();
  state.counters["finish_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace cardioid::bench
