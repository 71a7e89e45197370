// The deep engine at two public locations: a pixel by perturbation on one
// core against the bench's own plain MPFR loop at the same precision, and
// whole renders at 1920 x 1080 as a user runs them, the reference orbit and
// the check included, with their peak memory; the same rows with each
// pixel's distance estimate against their counts alone; whole renders on one
// core without the check, a pixel against the plain loop's; and renders that
// choose their iteration limit against renders given the limit they choose.
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "benches.h"
#include "deep/deep_render.h"
#include "deep/iteration_choice.h"
#include "reference/plain_mpfr_escape.h"
#include "scratch_directory.h"

namespace cardioid::bench {

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The rows of the picture the one-core figures are taken from.
constexpr int kFirstRow = 500;
constexpr int kRows = 4;

deep::DeepView ViewOf(const DeepLocation& location) {
  return {deep::ParseExactRegion(location.region), kWidth, kHeight, location.iterations};
}

}  // namespace

DeepLocation ReadLocation(const std::string& name) {
  std::ifstream file(std::string(CARDIOID_LOCATIONS) + "/" + name + ".txt");
  DeepLocation location;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (location.region.empty()) {
      location.region = line;
    } else {
      location.iterations = static_cast<uint32_t>(std::stoul(line));
    }
  }
  return location;
}

void DeepPlainLoop(benchmark::State& state, const DeepLocation& location) {
  const deep::DeepView view = ViewOf(location);
  const long bits = deep::StartingBits(view);
  int pixels = 0;
  for (auto _ : state) {
    // A few pixels of the rows the engine counts, one of them at a time.
    for (int i = 0; i < kWidth; i += kWidth / 4) {
      benchmark::DoNotOptimize(reference::PlainMpfrCount(view.region.cx, view.region.cy,
                                                         view.region.height, kWidth, kHeight, i,
                                                         kFirstRow, bits, location.iterations));
      ++pixels;
    }
  }
  state.counters["pixels"] = pixels / static_cast<double>(state.iterations());
}

void DeepEngine(benchmark::State& state, const DeepLocation& location) {
  const deep::DeepView view = ViewOf(location);
  const deep::DeepPicture picture(view, deep::StartingBits(view), deep::StartingKind(view),
                                  [](uint64_t) {});
  std::vector<deep::PixelCount> row(kWidth);
  for (auto _ : state) {
    for (int j = kFirstRow; j < kFirstRow + kRows; ++j) picture.Row(j, row.data());
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["pixels"] = kWidth * kRows;
  // Pixels in double are counted in lanes; the wider types one at a time.
  state.counters["lanes"] = picture.Kind() == deep::DeltaKind::Double ? deep::BestLaneWidth() : 1;
}

void DeepEnginePixels(benchmark::State& state, const DeepLocation& location, bool distance) {
  const deep::DeepView view = ViewOf(location);
  const deep::DeepPicture picture(view, deep::StartingBits(view), deep::StartingKind(view),
                                  [](uint64_t) {});
  std::vector<deep::ShapedCount> row(kWidth);
  for (auto _ : state) {
    for (int j = kFirstRow; j < kFirstRow + kRows; ++j) {
      if (distance) {
        picture.ShapedRow(j, row.data());
      } else {
        for (int i = 0; i < kWidth; ++i) row[i] = {picture.Count(i, j)};
      }
    }
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["pixels"] = kWidth * kRows;
}

void DeepRender(benchmark::State& state, const DeepLocation& location, int threads) {
  const ScratchDirectory dir;
  RunForPeakMemory(state,
                   {"render", location.region, "--iterations", std::to_string(location.iterations),
                    "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--threads",
                    std::to_string(threads), "--quiet", "-o", "deep.png"});
}

void DeepProcess(benchmark::State& state, const DeepLocation& location, int width, int height) {
  const ScratchDirectory dir;
  RunForPeakMemory(
      state, {"render", location.region, "--iterations", std::to_string(location.iterations),
              "--size", std::to_string(width) + "x" + std::to_string(height), "--threads", "1",
              "--verify", "0", "--quiet", "-o", "deep.npy"});
  state.counters["pixels"] = static_cast<double>(width) * height;
  state.counters["lanes"] =
      deep::StartingKind(ViewOf(location)) == deep::DeltaKind::Double ? deep::BestLaneWidth() : 1;
}

std::string DeepDeltas(const DeepLocation& location) {
  return deep::KindName(deep::StartingKind(ViewOf(location)));
}

void DeepRenderInside(benchmark::State& state, uint32_t iterations) {
  const ScratchDirectory dir;
  RunForPeakMemory(state, {"render", "0,0,1e-5", "--iterations", std::to_string(iterations),
                           "--size", "8x6", "--quiet", "-o", "inside.png"});
}

void DeepChosenLimit(benchmark::State& state, const std::string& region, int width, int height,
                     bool given) {
  const ScratchDirectory dir;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::vector<std::string> args = {"render", region, "--size", size, "--quiet", "-o", "deep.png"};
  const uint32_t chosen = deep::ChooseIterations(deep::ParseExactRegion(region), width, height,
                                                 deep::kAutomaticMost, 1, [](uint32_t) {})
                              .iterations;
  // Given the limit, and a density, the render makes neither choice.
  if (given) args.insert(args.end(), {"--iterations", std::to_string(chosen), "--density", "1"});
  RunForPeakMemory(state, args);
  state.counters["iterations"] = chosen;
}

}  // namespace cardioid::bench
