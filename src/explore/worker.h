#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "deep/stop.h"
#include "explore/explorer.h"
#include "explore/picture.h"

namespace cardioid::explore {

// The explorer's background threads: one computes one picture at a time, a
// new one stopping the one before first; another writes larger saves, one
// at a time, stopped only when the worker ends; a third searches for
// minibrots, one at a time, each stopped by the explorer or the worker's
// end. `changed` hears that there
// is something new to show (from any thread), once until Looked().
class Worker {
 public:
  Worker(int threads, std::function<void()> changed);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Stops the work in progress (it gives up within a few milliseconds) and
  // starts on `picture` once it has, taking what it can of `before`.
  void Start(std::shared_ptr<Picture> picture, std::shared_ptr<const Picture> before);
  // Writes `save` on the saves' thread, after the one it is writing.
  void Save(std::shared_ptr<BackgroundSave> save);
  // Runs `search` on the searches' thread, after the one it is running.
  void Search(std::shared_ptr<BackgroundSearch> search);
  // The frontend has looked at what is new: the next change is told again.
  void Looked() { told_ = false; }

 private:
  void Run();
  void RunSaves();
  void RunSearches();
  void Tell();

  int threads_;
  std::function<void()> changed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Picture> job_;
  std::shared_ptr<const Picture> before_;
  deep::StopFlag stop_{false};
  bool quit_ = false;
  std::atomic<bool> told_{false};
  std::shared_ptr<BackgroundSave> save_;
  deep::StopFlag stop_save_{false};
  std::condition_variable save_wake_;
  std::shared_ptr<BackgroundSearch> search_;     // the next
  std::shared_ptr<BackgroundSearch> searching_;  // the one running
  std::condition_variable search_wake_;
  std::thread thread_;
  std::thread saves_;
  std::thread searches_;
};

}  // namespace cardioid::explore
