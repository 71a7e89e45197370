#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fractal/column_kernel.h"

namespace cardioid {

// Where every pixel of a picture lies in the plane: the real part of each
// column and the imaginary part of each row, of any number of each.
struct PictureGrid {
  std::vector<double> columns;
  std::vector<double> rows;
};

// The threads a picture is computed on unless the user says otherwise: one for
// each core the machine offers.
int DefaultThreads();

// Hands out the escape counts of a picture's columns in order. With one
// thread each column is computed when it is taken. With more, worker threads
// compute the columns ahead into a bounded ring, the taker helping while it
// waits, and the taker gets them in order: what it does with them cannot
// tell the two apart.
//
// The workers hand columns over in batches of `batch` neighbours: a worker
// claims a whole batch, computes it into one slot and tells the taker once.
// Short columns want batches, or the hand-overs cost more than the columns;
// a picture of few columns wants single ones, or a few batches would keep
// most threads idle at its end.
class ColumnPipeline {
 public:
  // The grid must outlive the pipeline; batch is at least 1.
  ColumnPipeline(const PictureGrid& grid, int threads, int batch = 1);
  // Stops and joins the workers; columns computed ahead and not taken are
  // thrown away.
  ~ColumnPipeline();
  ColumnPipeline(const ColumnPipeline&) = delete;
  ColumnPipeline& operator=(const ColumnPipeline&) = delete;

  // The counts of column col, one for each row of the grid, valid until the
  // next call. Columns are taken in order, from 0, none skipped.
  std::span<const int16_t> Take(int col);

 private:
  struct alignas(64) Slot {
    std::atomic<int> batch{-1};   // the batch whose counts are here
    std::atomic<int> allowed{0};  // the batch that may be computed into it next
  };

  // Starts up to count workers; fewer if the system has no more to give.
  void StartWorkers(int count);
  static void* RunWorker(void* pipeline);
  // A worker: claims batches in turn and fills their slots.
  void Work();
  // Claims and fills the next unclaimed batch if it lies before limit;
  // false when there is none.
  bool FillNext(int limit);
  // Computes the batch's columns into its slot and tells the taker.
  void Fill(int batch);
  // The counts of column col in its batch's slot.
  std::span<int16_t> SlotCounts(int col);
  Slot& SlotOf(int batch) { return ring_[batch % ring_size_]; }

  const PictureGrid& grid_;
  const int width_;           // columns of the grid
  const int batch_;           // columns of a batch
  const int batches_;         // batches of the grid, the last one maybe short
  std::vector<int16_t> own_;  // the one-thread path's column
  // Slots of batches the workers may be ahead of the taker: enough that a
  // worker held up on one batch holds up no other for long.
  int ring_size_ = 0;
  std::unique_ptr<Slot[]> ring_;
  // The counts of the slots, a batch's columns `stride_` apart, each a cache
  // line or more apart from the next so that workers filling neighbouring
  // slots do not share a line.
  std::size_t stride_ = 0;
  std::unique_ptr<int16_t[]> counts_;
  std::atomic<int> next_{0};     // the next batch to be claimed
  std::span<std::byte> stacks_;  // the workers' stacks, mapped by StartWorkers
  std::vector<pthread_t> workers_;
};

}  // namespace cardioid
