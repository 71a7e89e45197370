#include "fractal/column_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

// A grid of the given size over the full view, for shapes other than the
// screen's.
PictureGrid GridOfSize(std::size_t width, std::size_t height) {
  PictureGrid grid;
  for (std::size_t i = 0; i < width; ++i) grid.columns.push_back(-2.2 + 3.0 * i / width);
  for (std::size_t j = 0; j < height; ++j) grid.rows.push_back(1.2 - 2.4 * j / height);
  return grid;
}

// Takes the first `taken` columns and checks each against the kernel's.
void ExpectColumnsInOrder(const PictureGrid& grid, int threads, std::size_t taken) {
  ColumnPipeline pipeline(grid, threads);
  std::vector<int16_t> expected(grid.rows.size());
  for (std::size_t col = 0; col < taken; ++col) {
    ComputeColumn(grid.columns[col], grid.rows, expected);
    const std::span<const int16_t> counts = pipeline.Take(static_cast<int>(col));
    ASSERT_TRUE(std::ranges::equal(counts, expected))
        << threads << " threads, column " << col << " of " << grid.columns.size() << " x "
        << grid.rows.size();
  }
}

// Columns are taken in order whatever the number of workers, also when more
// workers are asked for than there are ring slots, and a pipeline dropped
// part-way stops its workers (a hang here is a failure).
TEST(ColumnPipeline, HandsOutTheColumnsInOrderAndStopsWhenDropped) {
  const PictureGrid grid = FullView();
  for (const int threads : {1, 2, 3, 16, 500}) {
    for (const std::size_t taken : {0, 1, 200, 640}) {
      ExpectColumnsInOrder(grid, threads, taken);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
}

// Grids of any shape: fewer columns than workers or ring slots, many more,
// a single row, rows of no column line, none at all.
TEST(ColumnPipeline, TakesGridsOfAnySize) {
  struct Size {
    std::size_t width, height;
  };
  for (const Size size :
       {Size{0, 0}, Size{0, 7}, Size{3, 0}, Size{1, 1}, Size{5, 1}, Size{1000, 3}, Size{2, 1001}}) {
    const PictureGrid grid = GridOfSize(size.width, size.height);
    for (const int threads : {1, 2, 16}) {
      ExpectColumnsInOrder(grid, threads, size.width);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
}

}  // namespace
}  // namespace cardioid
