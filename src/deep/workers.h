#pragma once

#include <atomic>
#include <functional>

namespace cardioid::deep {

// The engine's one use of threads: `task(k)` for every k from 0 to count - 1
// on `threads` threads (or as many as the system starts), the calling one
// among them, each taking the next k as it finishes one. `between` runs after
// each task, on the thread that finished it, one call at a time, with the
// number of tasks finished so far; `first`, where given, on the calling
// thread before it takes a task, while the others work.
void RunTasks(int count, int threads, const std::function<void(int)>& task,
              const std::function<void(int)>& between, const std::function<void()>& first = {});

// Frees what MPFR keeps for the calling thread (the constants its counts
// used, such as log 2): a thread of its own that counted pixels calls it
// before it ends, since MPFR frees a thread's cache only when told.
void ReleaseThreadCaches();

}  // namespace cardioid::deep
