// The explorer's worker: the picture on screen is computed at the window's
// own priority, so that a busy machine shares its cores with it fairly. The
// frames' kept threads: every task once a run, whatever the threads asked
// for, and a task's exception out of the run.
#include "explore/worker.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "explore/frame_threads.h"

namespace cardioid::explore {
namespace {

int ThreadNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(ExploreWorker, ThePictureIsComputedAtTheWindowsPriority) {
  View view;
  view.region = *RegionOfText("-0.75,0.1,0.5").first;
  view.width = 64;
  view.height = 40;
  auto picture = std::make_shared<Picture>(view, true);
  std::mutex mutex;
  std::condition_variable done;
  std::set<int> nices;
  Worker worker(3, [&] {
    const std::lock_guard lock(mutex);
    nices.insert(ThreadNice());
    done.notify_all();
  });
  worker.Start(picture, nullptr);
  // Told once until looked at, as the window is.
  for (int k = 0; k < 3000 && !picture->Finished(); ++k) {
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::milliseconds(10));
    worker.Looked();
  }
  ASSERT_TRUE(picture->Finished());
  const std::lock_guard lock(mutex);
  EXPECT_EQ(nices, std::set<int>{ThreadNice()});
}

TEST(ExploreFrameThreads, EachRunDoesEveryTaskOnceAndPassesOnAFailure) {
  FrameThreads threads;
  for (const auto& [count, asked] :
       {std::pair{100, 4}, {3, 8}, {1, 1}, {0, 4}, {500, 16}, {7, 2}}) {
    std::vector<std::atomic<int>> done(count);
    threads.Run(count, asked, [&](int k) { ++done[k]; });
    for (int k = 0; k < count; ++k) ASSERT_EQ(done[k], 1) << count << " " << asked;
  }
  EXPECT_THROW(threads.Run(50, 4,
                           [](int k) {
                             if (k == 10) throw std::runtime_error("failed");
                           }),
               std::runtime_error);
  // Still there for the next run.
  std::atomic<int> after{0};
  threads.Run(20, 4, [&](int) { ++after; });
  EXPECT_EQ(after, 20);
}

}  // namespace
}  // namespace cardioid::explore
