#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cardioid::explore {

// The threads that compose the frames, kept from one frame to the next: on
// a busy machine starting threads for every frame costs more than the
// frame's own work. They sleep between frames.
class FrameThreads {
 public:
  FrameThreads() = default;
  ~FrameThreads();
  FrameThreads(const FrameThreads&) = delete;
  FrameThreads& operator=(const FrameThreads&) = delete;

  // `task(k)` for every k from 0 to count - 1 on up to `threads` threads,
  // the calling one among them; returns once every task has, rethrowing
  // the first exception of one. A kept thread that wakes only after the
  // calling one has run out of tasks is not waited for.
  void Run(int count, int threads, const std::function<void(int)>& task);

 private:
  void Serve();
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* task_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int open_ = 0;  // kept threads that may still take part in this run
  int busy_ = 0;  // kept threads taking part
  unsigned long runs_ = 0;
  bool quit_ = false;
  std::exception_ptr failure_;
};

}  // namespace cardioid::explore
