#include "deep/workers.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace cardioid::deep {

void RunTasks(int count, int threads, const std::function<void(int)>& task,
              const std::function<void(int)>& between, const std::function<void()>& first) {
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto fail = [&] {
    const std::lock_guard lock(failure_lock);
    if (!failure) failure = std::current_exception();
    next = count;
  };
  const auto work = [&](bool caller) {
    for (int k; (k = next.fetch_add(1)) < count;) {
      try {
        task(k);
      } catch (...) {
        fail();
      }
      const int done = finished.fetch_add(1) + 1;
      if (caller) between(done);
    }
  };
  std::vector<std::jthread> others;
  for (int t = 1; t < std::min(threads, count); ++t) others.emplace_back(work, false);
  if (first) {
    try {
      first();
    } catch (...) {
      fail();
    }
  }
  work(true);
  others.clear();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace cardioid::deep
