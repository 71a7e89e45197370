#include "fractal/column_pipeline.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace cardioid {

namespace {

// Stored in every slot's `allowed` when the pipeline stops: workers quit
// instead of waiting.
constexpr int kStopped = std::numeric_limits<int>::max();

// Counts in a cache line.
constexpr std::size_t kLineCounts = 64 / sizeof(int16_t);

}  // namespace

ColumnPipeline::ColumnPipeline(const PictureGrid& grid, int threads)
    : grid_(grid), width_(static_cast<int>(grid.columns.size())) {
  if (threads <= 1) {
    own_.resize(grid_.rows.size());
    return;
  }
  ring_ = std::make_unique<Slot[]>(kRingSize);
  // A whole line of gap after each slot's counts, however the buffer lies.
  stride_ = (grid_.rows.size() + kLineCounts - 1) / kLineCounts * kLineCounts + kLineCounts;
  counts_.resize(kRingSize * stride_);
  for (int i = 0; i < kRingSize; ++i) ring_[i].allowed.store(i, std::memory_order_relaxed);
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
  if (workers_.empty()) return;
  for (int i = 0; i < kRingSize; ++i) {
    ring_[i].allowed.store(kStopped, std::memory_order_release);
    ring_[i].allowed.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
}

std::span<const int16_t> ColumnPipeline::Take(int col) {
  if (workers_.empty()) {
    ComputeColumn(grid_.columns[col], grid_.rows, own_);
    return own_;
  }
  // The column taken before is used up: its slot may take the column one
  // ring further on.
  if (col > 0) {
    Slot& used = ring_[(col - 1) % kRingSize];
    used.allowed.store(col - 1 + kRingSize, std::memory_order_release);
    used.allowed.notify_all();
  }
  Slot& slot = ring_[col % kRingSize];
  // While the column is still being computed, compute the next one rather
  // than sleep; but not when the workers are well ahead, as then the taker's
  // own work is what holds the picture up. Never beyond the ring: a slot
  // further on still holds a column not yet taken.
  const int help_limit = col + std::min(2 * (static_cast<int>(workers_.size()) + 1), kRingSize);
  for (int c = slot.column.load(std::memory_order_acquire); c != col;
       c = slot.column.load(std::memory_order_acquire)) {
    if (!FillNext(help_limit)) slot.column.wait(c, std::memory_order_acquire);
  }
  return SlotCounts(col);
}

void ColumnPipeline::Work() {
  for (;;) {
    const int col = next_.fetch_add(1, std::memory_order_relaxed);
    if (col >= width_) return;
    // Wait until the slot's earlier column has been used.
    Slot& slot = ring_[col % kRingSize];
    for (int allowed = slot.allowed.load(std::memory_order_acquire); allowed != col;
         allowed = slot.allowed.load(std::memory_order_acquire)) {
      if (allowed == kStopped) return;
      slot.allowed.wait(allowed, std::memory_order_acquire);
    }
    Fill(col);
  }
}

bool ColumnPipeline::FillNext(int limit) {
  int col = next_.load(std::memory_order_relaxed);
  while (col < std::min(width_, limit)) {
    if (next_.compare_exchange_weak(col, col + 1, std::memory_order_relaxed)) {
      Fill(col);
      return true;
    }
  }
  return false;
}

void ColumnPipeline::Fill(int col) {
  Slot& slot = ring_[col % kRingSize];
  ComputeColumn(grid_.columns[col], grid_.rows, SlotCounts(col));
  slot.column.store(col, std::memory_order_release);
  slot.column.notify_one();
}

std::span<int16_t> ColumnPipeline::SlotCounts(int col) {
  return std::span(counts_).subspan(col % kRingSize * stride_, grid_.rows.size());
}

}  // namespace cardioid
