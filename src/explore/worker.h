#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "deep/stop.h"
#include "explore/picture.h"

namespace cardioid::explore {

// The explorer's background thread: computes one picture at a time, a new
// one stopping the one before first. `changed` hears that there is
// something new to show (from any thread), once until Looked().
class Worker {
 public:
  Worker(int threads, std::function<void()> changed);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Stops the work in progress (within a few milliseconds) and starts on
  // `picture`, taking what it can of `before`.
  void Start(std::shared_ptr<Picture> picture, std::shared_ptr<const Picture> before);
  // The frontend has looked at what is new: the next change is told again.
  void Looked() { told_ = false; }

 private:
  void Run();
  void Tell();

  int threads_;
  std::function<void()> changed_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::shared_ptr<Picture> job_;
  std::shared_ptr<const Picture> before_;
  deep::StopFlag stop_{false};
  bool busy_ = false;
  bool quit_ = false;
  std::atomic<bool> told_{false};
  std::thread thread_;
};

}  // namespace cardioid::explore
