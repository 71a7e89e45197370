#include "fractal/column_pipeline.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace cardioid {

namespace {

// Stored in taken_ when the pipeline stops: workers quit instead of waiting.
constexpr int kStopped = std::numeric_limits<int>::max() / 2;

}  // namespace

ColumnPipeline::ColumnPipeline(const PictureGrid& grid, int threads) : grid_(grid) {
  if (threads <= 1) return;
  ring_ = std::make_unique<Slot[]>(kRingSize);
  // The taker computes too, so one thread fewer is started; more workers
  // than ring slots could never all be ahead at once.
  const int count = std::min(threads - 1, kRingSize);
  workers_.reserve(count);
  try {
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The system has no more threads to give: go on with those that started,
    // or compute on this one alone if none did.
  }
}

ColumnPipeline::~ColumnPipeline() {
  taken_.store(kStopped, std::memory_order_release);
  taken_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

const ColumnCounts& ColumnPipeline::Take(int col) {
  if (workers_.empty()) {
    ComputeColumn(grid_.columns[col], grid_.rows, own_);
    return own_;
  }
  // The column taken before is used up: its slot may be filled again.
  taken_.store(col, std::memory_order_release);
  taken_.notify_all();
  Slot& slot = ring_[col % kRingSize];
  for (int c = slot.column.load(std::memory_order_acquire); c != col;
       c = slot.column.load(std::memory_order_acquire)) {
    // Rather than sleep while the column is being computed, compute one that
    // no worker has claimed yet.
    if (!FillNext(col + kRingSize)) slot.column.wait(c, std::memory_order_acquire);
  }
  return slot.counts;
}

void ColumnPipeline::Work() {
  for (;;) {
    const int col = next_.fetch_add(1, std::memory_order_relaxed);
    if (col >= ScreenWidth) return;
    // Wait until the slot's earlier column has been used.
    for (int taken = taken_.load(std::memory_order_acquire); col >= taken + kRingSize;
         taken = taken_.load(std::memory_order_acquire)) {
      taken_.wait(taken, std::memory_order_acquire);
    }
    if (taken_.load(std::memory_order_acquire) == kStopped) return;
    Fill(col);
  }
}

bool ColumnPipeline::FillNext(int limit) {
  int col = next_.load(std::memory_order_relaxed);
  while (col < std::min<int>(ScreenWidth, limit)) {
    if (next_.compare_exchange_weak(col, col + 1, std::memory_order_relaxed)) {
      Fill(col);
      return true;
    }
  }
  return false;
}

void ColumnPipeline::Fill(int col) {
  Slot& slot = ring_[col % kRingSize];
  ComputeColumn(grid_.columns[col], grid_.rows, slot.counts);
  slot.column.store(col, std::memory_order_release);
  slot.column.notify_one();
}

}  // namespace cardioid
