#include <cstddef>
#include <cstdint>
#include <vector>

#include "benches.h"
#include "fractal/column_kernel.h"
#include "fractal/generate.h"
#include "reference/plain_escape.h"
#include "state/region.h"

namespace cardioid::bench {

namespace {

// The yardstick for the kernel: the plain one-pixel loop that the tests
// check the program against.
using reference::PlainEscapeCount;

PictureGrid GridOf(Region region) {
  ProgramState s;
  s.cx = region.cx;
  s.cy = region.cy;
  s.Height = region.height;
  DeriveRegionEdges(s);
  return cardioid::GridOf(s);
}

// Passes of the escape loop in the whole picture: the sum of its counts.
int64_t Passes(const PictureGrid& grid) {
  int64_t passes = 0;
  for (const double x : grid.columns) {
    for (const double y : grid.rows) passes += PlainEscapeCount(x, y);
  }
  return passes;
}

void CountPasses(benchmark::State& state, int64_t passes) {
  state.counters["passes"] = static_cast<double>(passes);
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

void ReferenceLoop(benchmark::State& state, Region region) {
  const PictureGrid grid = GridOf(region);
  for (auto _ : state) {
    for (const double x : grid.columns) {
      for (const double y : grid.rows) benchmark::DoNotOptimize(PlainEscapeCount(x, y));
    }
  }
  CountPasses(state, Passes(grid));
}

void Kernel(benchmark::State& state, Region region) {
  const PictureGrid grid = GridOf(region);
  std::vector<int16_t> counts(grid.rows.size());
  // Checked against the reference loop once; the counts then also sum to the
  // picture's passes.
  int64_t passes = 0;
  for (const double x : grid.columns) {
    ComputeColumn(x, grid.rows, counts);
    for (std::size_t row = 0; row < grid.rows.size(); ++row) {
      if (counts[row] != PlainEscapeCount(x, grid.rows[row])) {
        state.SkipWithError("the kernel's counts differ from the reference loop's");
        return;
      }
      passes += counts[row];
    }
  }
  for (auto _ : state) {
    for (const double x : grid.columns) {
      ComputeColumn(x, grid.rows, counts);
      benchmark::DoNotOptimize(counts);
    }
  }
  CountPasses(state, passes);
}

}  // namespace cardioid::bench
