#include "fractal/column_pipeline.h"

#include <gtest/gtest.h>

#include <vector>

#include "fractal/generate.h"
#include "state/region.h"

namespace cardioid {
namespace {

PictureGrid FullView() {
  ProgramState s;
  s.cx = -0.5;
  s.Height = 2.5;
  DeriveRegionEdges(s);
  return GridOf(s);
}

// Columns are taken in order whatever the number of workers, also when more
// workers are asked for than there are ring slots, and a pipeline dropped
// part-way stops its workers (a hang here is a failure).
TEST(ColumnPipeline, HandsOutTheColumnsInOrderAndStopsWhenDropped) {
  const PictureGrid grid = FullView();
  std::vector<ColumnCounts> expected(ScreenWidth);
  for (int col = 0; col < ScreenWidth; ++col)
    ComputeColumn(grid.columns[col], grid.rows, expected[col]);

  for (const int threads : {1, 2, 3, 16, 500}) {
    for (const int taken : {0, 1, 200, 640}) {
      ColumnPipeline pipeline(grid, threads);
      for (int col = 0; col < taken; ++col) {
        ASSERT_EQ(pipeline.Take(col), expected[col]) << threads << " threads, column " << col;
      }
    }
  }
}

}  // namespace
}  // namespace cardioid
