// The engine's threads: what they tell while they work.
#include "deep/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace cardioid::deep {
namespace {

// While the calling thread is held up on a long task, a task another thread
// finishes is told at once (a render's progress goes on), not once the
// calling thread is free again.
TEST(RunTasks, ATaskIsToldAsItEndsWhateverTheCallingThreadIsDoing) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable changed;
  bool caller_busy = false;
  int told = 0;
  bool told_while_busy = false;
  // Long enough never to pass while the threads are working, short enough
  // to fail rather than hang where nothing is told.
  constexpr auto kPatience = std::chrono::seconds(10);
  RunTasks(
      2, 2,
      [&](int) {
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() == caller) {
          caller_busy = true;
          changed.notify_all();
          told_while_busy = changed.wait_for(lock, kPatience, [&] { return told > 0; });
        } else {
          changed.wait_for(lock, kPatience, [&] { return caller_busy; });
        }
      },
      [&](int finished) {
        const std::lock_guard lock(mutex);
        told = finished;
        changed.notify_all();
      });
  EXPECT_TRUE(told_while_busy);
  EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace cardioid::deep
