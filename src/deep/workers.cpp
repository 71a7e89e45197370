#include "deep/workers.h"

#include <mpfr.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cardioid::deep {

void RunTasks(int count, int threads, const std::function<void(int)>& task,
              const std::function<void(int)>& between, const std::function<void()>& first) {
  std::atomic<int> next{0};
  int finished = 0;
  std::exception_ptr failure;
  std::mutex lock;
  const auto fail = [&] {
    const std::lock_guard held(lock);
    if (!failure) failure = std::current_exception();
    next = count;
  };
  const auto work = [&] {
    for (int k; (k = next.fetch_add(1)) < count;) {
      try {
        task(k);
        // Told at once, whichever thread finished it: the calling one may
        // be held up on a long task of its own.
        const std::lock_guard held(lock);
        between(++finished);
      } catch (...) {
        fail();
      }
    }
  };
  std::vector<std::jthread> others;
  for (int t = 1; t < std::min(threads, count); ++t) {
    // Without the memory or the threads for more, the ones started do the
    // work, the calling one at least.
    try {
      others.emplace_back([&work] {
        work();
        ReleaseThreadCaches();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (first) {
    try {
      first();
    } catch (...) {
      fail();
    }
  }
  work();
  others.clear();
  if (failure) std::rethrow_exception(failure);
}

void ReleaseThreadCaches() {
  mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
}

}  // namespace cardioid::deep
