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

}  // namespace cardioid::deep
