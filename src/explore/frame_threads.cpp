/*
 * Shares the indices of one run among threads through an atomic counter: whichever is free takes
 * the next. Run publishes the run under the mutex and works too, then waits for the helpers that
 * joined. Runs must not overlap, since they share one set of fields.
 */
#include "explore/frame_threads.h"

#include <algorithm>
#include <system_error>

namespace cardioid::explore {

FrameThreads::~FrameThreads() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FrameThreads::Run(int count, int threads, const std::function<void(int)>& task) {
  const int helpers = std::min(threads, count) - 1;
  // Without the memory or the threads for more, those there do the work,
  // the calling one at least.
  while (static_cast<int>(threads_.size()) < helpers) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  // A count of 0 makes `helpers` -1, hence the floor at 0.
  const int open = std::max(0, std::min(helpers, static_cast<int>(threads_.size())));
  {
    const std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    failure_ = nullptr;
    open_ = open;
    ++runs_;
  }
  if (open > 0) wake_.notify_all();
  Work();
  std::unique_lock lock(mutex_);
  // Late wakers can no longer join, so none meets the cleared `task_`.
  open_ = 0;
  done_.wait(lock, [this] { return busy_ == 0; });
  task_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
}

void FrameThreads::Serve() {
  unsigned long seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // `seen` keeps a helper from joining the same run twice.
    wake_.wait(lock, [&] { return quit_ || (runs_ != seen && open_ > 0); });
    if (quit_) return;
    seen = runs_;
    --open_;
    ++busy_;
    lock.unlock();
    Work();
    lock.lock();
    if (--busy_ == 0) done_.notify_all();
  }
}

void FrameThreads::Work() {
  for (int k; (k = next_.fetch_add(1)) < count_;) {
    try {
      (*task_)(k);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      // Indices not yet handed out are skipped; tasks already begun still finish.
      next_ = count_;
    }
  }
}

}  // namespace cardioid::explore
