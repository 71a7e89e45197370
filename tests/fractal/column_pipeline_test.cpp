#include "fractal/column_pipeline.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

// Takes the first `taken` columns, handed over `batch` at a time, and checks
// each against the kernel's.
void ExpectColumnsInOrder(const PictureGrid& grid, int threads, std::size_t taken, int batch = 1) {
  ColumnPipeline pipeline(grid, threads, batch);
  std::vector<int16_t> expected(grid.rows.size());
  for (std::size_t col = 0; col < taken; ++col) {
    ComputeColumn(grid.columns[col], grid.rows, expected);
    const std::span<const int16_t> counts = pipeline.Take(static_cast<int>(col));
    ASSERT_TRUE(std::ranges::equal(counts, expected))
        << threads << " threads, batches of " << batch << ", column " << col << " of "
        << grid.columns.size() << " x " << grid.rows.size();
  }
}

// Columns are taken in order whatever the number of workers, also when more
// workers are asked for than there are ring slots, and a pipeline dropped
// part-way, inside a batch or at its end, stops its workers (a hang here is a
// failure). Batches of one, of a few that do not divide the width, of nearly
// and of more than the whole width.
TEST(ColumnPipeline, HandsOutTheColumnsInOrderAndStopsWhenDropped) {
  const PictureGrid grid = FullView();
  for (const int batch : {1, 7, 639, 1000}) {
    for (const int threads : {1, 2, 3, 16, 500}) {
      for (const std::size_t taken : {0, 1, 200, 640}) {
        ExpectColumnsInOrder(grid, threads, taken, batch);
        ASSERT_FALSE(HasFatalFailure());
      }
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
      for (const int batch : {1, 2, 64}) {
        ExpectColumnsInOrder(grid, threads, size.width, batch);
        ASSERT_FALSE(HasFatalFailure());
      }
    }
  }
}

// Columns so long that the ring holds fewer of them than the grid has, so
// that every slot is used several times over; the points lie outside the set
// where most escape within a few passes, to keep the columns quick.
TEST(ColumnPipeline, ReusesTheSlotsOfARingShorterThanTheGrid) {
  PictureGrid grid;
  for (int i = 0; i < 100; ++i) grid.columns.push_back(0.6 + 0.01 * i);
  for (int j = 0; j < 20000; ++j) grid.rows.push_back(1.2 - 0.00012 * j);
  for (const int threads : {2, 16}) {
    for (const int batch : {1, 3}) {
      ExpectColumnsInOrder(grid, threads, grid.columns.size(), batch);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
}

// AddressSanitizer needs more address space than such a limit leaves.
#if !defined(__SANITIZE_ADDRESS__)
// Takes every column with the address space limited to what the process
// maps now and a little more: room for the ring, none for the stacks of the
// workers. Ends the process with 0 when all came out right.
[[noreturn]] void TakeWithNoRoomForWorkers(const PictureGrid& grid, int threads) {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::abort();
  std::fclose(statm);
  const rlim_t limit = pages * static_cast<rlim_t>(getpagesize()) + (2 << 20);
  const rlimit space{limit, limit};
  if (setrlimit(RLIMIT_AS, &space) != 0) std::abort();
  ExpectColumnsInOrder(grid, threads, grid.columns.size());
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

// When the system gives no memory for the workers, the taker computes every
// column itself.
TEST(ColumnPipeline, ComputesAloneWhenNoWorkerCanStart) {
  const PictureGrid grid = FullView();
  EXPECT_EXIT(TakeWithNoRoomForWorkers(grid, 16), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace cardioid
