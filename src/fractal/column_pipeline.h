#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "fractal/column_kernel.h"

namespace cardioid {

// Where every pixel of a picture lies in the plane: the real part of each
// column and the imaginary part of each row.
struct PictureGrid {
  std::array<double, ScreenWidth> columns;
  RowValues rows;
};

// Hands out the escape counts of a picture's columns in order. With one
// thread each column is computed when it is taken. With more, worker threads
// compute the columns ahead into a bounded ring, the taker helping while it
// waits, and the taker gets them in order: what it does with them cannot
// tell the two apart.
class ColumnPipeline {
 public:
  ColumnPipeline(const PictureGrid& grid, int threads);
  // Stops and joins the workers; columns computed ahead and not taken are
  // thrown away.
  ~ColumnPipeline();
  ColumnPipeline(const ColumnPipeline&) = delete;
  ColumnPipeline& operator=(const ColumnPipeline&) = delete;

  // The counts of column col, valid until the next call. Columns are taken
  // in order, from 0, none skipped.
  const ColumnCounts& Take(int col);

 private:
  // Columns the workers may be ahead of the taker.
  static constexpr int kRingSize = 128;

  struct alignas(64) Slot {
    std::atomic<int> column{-1};  // the column whose counts are here
    std::atomic<int> allowed{0};  // the column that may be computed into it next
    ColumnCounts counts;
  };

  // A worker: claims columns in turn and fills their slots.
  void Work();
  // Claims and fills the next unclaimed column if it lies before limit;
  // false when there is none.
  bool FillNext(int limit);
  // Computes the column into its slot and tells the taker.
  void Fill(int col);

  const PictureGrid& grid_;
  ColumnCounts own_;  // the one-thread path's column
  std::unique_ptr<Slot[]> ring_;
  std::atomic<int> next_{0};  // the next column to be claimed
  std::vector<std::thread> workers_;
};

}  // namespace cardioid
