#include "explore/worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include "deep/workers.h"

namespace cardioid::explore {

namespace {

// The picture on screen is computed at the window's own priority, so that
// on a busy machine it takes its fair share of the cores (the window's
// thread, which only composes frames, stays responsive by being light).
// Larger saves, written while the explorer goes on, yield a little to it;
// the threads they start inherit that.
constexpr int kSavesNiceStep = 2;

}  // namespace

Worker::Worker(int threads, std::function<void()> changed)
    : threads_(threads), changed_(std::move(changed)) {
  thread_ = std::thread([this] {
    Run();
    deep::ReleaseThreadCaches();
  });
  saves_ = std::thread([this] {
    const auto self = static_cast<id_t>(gettid());
    setpriority(PRIO_PROCESS, self, getpriority(PRIO_PROCESS, self) + kSavesNiceStep);
    RunSaves();
    deep::ReleaseThreadCaches();
  });
  searches_ = std::thread([this] {
    RunSearches();
    deep::ReleaseThreadCaches();
  });
}

Worker::~Worker() {
  {
    const std::unique_lock lock(mutex_);
    quit_ = true;
    stop_ = true;
    stop_save_ = true;
    if (searching_) searching_->Stop();
  }
  wake_.notify_all();
  save_wake_.notify_all();
  search_wake_.notify_all();
  thread_.join();
  saves_.join();
  searches_.join();
}

// Returns at once: the work in progress sees the stop and gives up on its
// own thread, and the next job clears the flag when it is taken.
void Worker::Start(std::shared_ptr<Picture> picture, std::shared_ptr<const Picture> before) {
  const std::unique_lock lock(mutex_);
  stop_ = true;
  job_ = std::move(picture);
  before_ = std::move(before);
  wake_.notify_all();
}

void Worker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || job_; });
    if (quit_) return;
    std::shared_ptr<Picture> job = std::move(job_);
    std::shared_ptr<const Picture> before = std::move(before_);
    stop_ = false;
    lock.unlock();
    try {
      job->Compute(before.get(), threads_, &stop_, [this] { Tell(); });
    } catch (const deep::Stopped&) {
    }
    Tell();
    // Let go of the pictures before the next is taken: a dropped one's
    // memory is free for the next.
    job.reset();
    before.reset();
    lock.lock();
  }
}

void Worker::Save(std::shared_ptr<BackgroundSave> save) {
  const std::unique_lock lock(mutex_);
  save_ = std::move(save);
  save_wake_.notify_all();
}

void Worker::RunSaves() {
  std::unique_lock lock(mutex_);
  for (;;) {
    save_wake_.wait(lock, [this] { return quit_ || save_; });
    if (quit_) return;
    const std::shared_ptr<BackgroundSave> save = std::move(save_);
    lock.unlock();
    save->Run(&stop_save_);
    lock.lock();
    // Told at once, whether or not the window has looked since last time.
    told_ = false;
    Tell();
  }
}

void Worker::Search(std::shared_ptr<BackgroundSearch> search) {
  const std::unique_lock lock(mutex_);
  search_ = std::move(search);
  search_wake_.notify_all();
}

void Worker::RunSearches() {
  std::unique_lock lock(mutex_);
  for (;;) {
    search_wake_.wait(lock, [this] { return quit_ || search_; });
    if (quit_) return;
    searching_ = std::move(search_);
    lock.unlock();
    searching_->Run();
    lock.lock();
    searching_.reset();
    told_ = false;
    Tell();
  }
}

void Worker::Tell() {
  if (told_.exchange(true)) return;
  changed_();
}

}  // namespace cardioid::explore
