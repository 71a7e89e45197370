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

// Slots of the ring for each thread: while one thread is held up on a batch
// (the system gave its core to another program for a while), the others can
// go on for this many batches' time before the ring is full.
constexpr std::size_t kSlotsPerThread = 64;
// The memory the ring's counts may take, about, when its batches are long;
// though never fewer than two slots per thread.
constexpr std::size_t kRingBytes = std::size_t{1} << 20;

// A worker's stack: it needs a few kilobytes; the rest is never touched and
// costs nothing.
constexpr std::size_t kStackBytes = std::size_t{256} << 10;

}  // namespace

ColumnPipeline::ColumnPipeline(const PictureGrid& grid, int threads, int batch)
    : grid_(grid),
      width_(static_cast<int>(grid.columns.size())),
      batch_(batch),
      batches_((width_ + batch - 1) / batch) {
  if (threads > 1) {
    // A whole line of gap after each column's counts, however the buffer lies.
    stride_ = (grid_.rows.size() + kLineCounts - 1) / kLineCounts * kLineCounts + kLineCounts;
    const auto count = static_cast<std::size_t>(threads);
    const std::size_t slot_counts = stride_ * static_cast<std::size_t>(batch_);
    const std::size_t fitting = kRingBytes / (slot_counts * sizeof(int16_t));
    ring_size_ = static_cast<int>(std::clamp<std::size_t>(
        std::max(std::min(kSlotsPerThread * count, fitting), 2 * count), 1, std::max(batches_, 1)));
    ring_ = std::make_unique<Slot[]>(ring_size_);
    // Not cleared: a slot's counts are written before they are read, and the
    // pages are left for the workers to touch as they go.
    counts_ = std::make_unique_for_overwrite<int16_t[]>(ring_size_ * slot_counts);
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
  // A batch's columns all arrive with its first.
  if (col % batch_ != 0) return SlotCounts(col);
  const int batch = col / batch_;
  // The batch taken before is used up: its slot may take the batch one ring
  // further on.
  if (batch > 0) {
    Slot& used = SlotOf(batch - 1);
    used.allowed.store(batch - 1 + ring_size_, std::memory_order_release);
    used.allowed.notify_all();
  }
  Slot& slot = SlotOf(batch);
  // While the batch is still being computed, compute another rather than
  // sleep: a sleeping taker may find every core taken when its batch is
  // done, and wait far longer than the batch took. Only within the nearer
  // half of the ring, so that the workers keep room to go on meanwhile, and
  // never beyond it: a slot further on still holds a batch not yet taken.
  const int help_limit = batch + (ring_size_ + 1) / 2;
  for (int b = slot.batch.load(std::memory_order_acquire); b != batch;
       b = slot.batch.load(std::memory_order_acquire)) {
    if (!FillNext(help_limit)) slot.batch.wait(b, std::memory_order_acquire);
  }
  return SlotCounts(col);
}

void ColumnPipeline::Work() {
  for (;;) {
    const int batch = next_.fetch_add(1, std::memory_order_relaxed);
    if (batch >= batches_) return;
    // Wait until the slot's earlier batch has been used.
    Slot& slot = SlotOf(batch);
    for (int allowed = slot.allowed.load(std::memory_order_acquire); allowed != batch;
         allowed = slot.allowed.load(std::memory_order_acquire)) {
      if (allowed == kStopped) return;
      slot.allowed.wait(allowed, std::memory_order_acquire);
    }
    Fill(batch);
  }
}

bool ColumnPipeline::FillNext(int limit) {
  int batch = next_.load(std::memory_order_relaxed);
  while (batch < std::min(batches_, limit)) {
    if (next_.compare_exchange_weak(batch, batch + 1, std::memory_order_relaxed)) {
      Fill(batch);
      return true;
    }
  }
  return false;
}

void ColumnPipeline::Fill(int batch) {
  const int end = std::min(width_, (batch + 1) * batch_);
  for (int col = batch * batch_; col < end; ++col) {
    ComputeColumn(grid_.columns[col], grid_.rows, SlotCounts(col));
  }
  Slot& slot = SlotOf(batch);
  slot.batch.store(batch, std::memory_order_release);
  slot.batch.notify_one();
}

std::span<int16_t> ColumnPipeline::SlotCounts(int col) {
  const std::size_t slot = static_cast<std::size_t>(col / batch_ % ring_size_);
  const std::size_t column = slot * batch_ + col % batch_;
  return {counts_.get() + column * stride_, grid_.rows.size()};
}

}  // namespace cardioid
