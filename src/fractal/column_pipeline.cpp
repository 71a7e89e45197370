#include "fractal/column_pipeline.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace cardioid {

int DefaultThreads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Stored in every slot's `allowed` when the pipeline stops: workers quit
// instead of waiting.
constexpr int kStopped = std::numeric_limits<int>::max();

// Counts in a cache line.
constexpr std::size_t kLineCounts = 64 / sizeof(int16_t);

// Columns of the ring for each thread: while one thread is held up on a
// column (the system gave its core to another program for a while), the
// others can go on for this many columns' time before the ring is full.
constexpr std::size_t kSlotsPerThread = 64;
// The memory the ring's counts may take, about, when its columns are long;
// though never fewer than two columns per thread.
constexpr std::size_t kRingBytes = std::size_t{1} << 20;

// A worker's stack: it needs a few kilobytes; the rest is never touched and
// costs nothing.
constexpr std::size_t kStackBytes = std::size_t{256} << 10;

}  // namespace

ColumnPipeline::ColumnPipeline(const PictureGrid& grid, int threads)
    : grid_(grid), width_(static_cast<int>(grid.columns.size())) {
  if (threads > 1) {
    // A whole line of gap after each slot's counts, however the buffer lies.
    stride_ = (grid_.rows.size() + kLineCounts - 1) / kLineCounts * kLineCounts + kLineCounts;
    const auto count = static_cast<std::size_t>(threads);
    const std::size_t fitting = kRingBytes / (stride_ * sizeof(int16_t));
    ring_size_ = static_cast<int>(std::clamp<std::size_t>(
        std::max(std::min(kSlotsPerThread * count, fitting), 2 * count), 1, std::max(width_, 1)));
    ring_ = std::make_unique<Slot[]>(ring_size_);
    // Not cleared: a slot's counts are written before they are read, and the
    // pages are left for the workers to touch as they go.
    counts_ = std::make_unique_for_overwrite<int16_t[]>(ring_size_ * stride_);
    for (int i = 0; i < ring_size_; ++i) ring_[i].allowed.store(i, std::memory_order_relaxed);
    // The taker computes too, so one thread fewer is started; more workers
    // than ring slots could never all be ahead at once.
    StartWorkers(std::min(threads - 1, ring_size_));
  }
  // With no worker, whether one thread was asked for or the system had none
  // to give, each column is computed here when it is taken.
  if (workers_.empty()) own_.resize(grid_.rows.size());
}

// The workers run on stacks of one mapping made here, with a guard page
// below each, rather than on stacks the thread library maps for each thread
// and clears again as it ends: changing the mappings of a process whose
// threads are running costs every core running them an interruption, and a
// picture's few milliseconds felt it at the start and while waiting for the
// workers to end.
void ColumnPipeline::StartWorkers(int count) {
  workers_.reserve(count);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t each = page + kStackBytes;
  void* stacks = mmap(nullptr, count * each, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  // Without the memory or the threads, go on with the workers that started,
  // or compute on this thread alone if none did.
  if (stacks == MAP_FAILED) return;
  stacks_ = std::span(static_cast<std::byte*>(stacks), count * each);
  // All guards first, while no worker runs yet.
  int guarded = 0;
  while (guarded < count && mprotect(stacks_.data() + guarded * each, page, PROT_NONE) == 0) {
    ++guarded;
  }
  for (int i = 0; i < guarded; ++i) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) break;
    pthread_t worker;
    const bool started =
        pthread_attr_setstack(&attributes, stacks_.data() + i * each + page, kStackBytes) == 0 &&
        pthread_create(&worker, &attributes, &RunWorker, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) break;
    workers_.push_back(worker);
  }
  if (workers_.empty()) {
    munmap(stacks_.data(), stacks_.size());
    stacks_ = {};
  }
}

void* ColumnPipeline::RunWorker(void* pipeline) {
  static_cast<ColumnPipeline*>(pipeline)->Work();
  return nullptr;
}

ColumnPipeline::~ColumnPipeline() {
  for (int i = 0; i < ring_size_ && !workers_.empty(); ++i) {
    ring_[i].allowed.store(kStopped, std::memory_order_release);
    ring_[i].allowed.notify_all();
  }
  for (const pthread_t worker : workers_) pthread_join(worker, nullptr);
  if (!stacks_.empty()) munmap(stacks_.data(), stacks_.size());
}

std::span<const int16_t> ColumnPipeline::Take(int col) {
  if (workers_.empty()) {
    ComputeColumn(grid_.columns[col], grid_.rows, own_);
    return own_;
  }
  // The column taken before is used up: its slot may take the column one
  // ring further on.
  if (col > 0) {
    Slot& used = SlotOf(col - 1);
    used.allowed.store(col - 1 + ring_size_, std::memory_order_release);
    used.allowed.notify_all();
  }
  Slot& slot = SlotOf(col);
  // While the column is still being computed, compute another rather than
  // sleep: a sleeping taker may find every core taken when its column is
  // done, and wait far longer than the column took. Only within the nearer
  // half of the ring, so that the workers keep room to go on meanwhile, and
  // never beyond it: a slot further on still holds a column not yet taken.
  const int help_limit = col + (ring_size_ + 1) / 2;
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
    Slot& slot = SlotOf(col);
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
  Slot& slot = SlotOf(col);
  ComputeColumn(grid_.columns[col], grid_.rows, SlotCounts(col));
  slot.column.store(col, std::memory_order_release);
  slot.column.notify_one();
}

std::span<int16_t> ColumnPipeline::SlotCounts(int col) {
  return {counts_.get() + col % ring_size_ * stride_, grid_.rows.size()};
}

}  // namespace cardioid
