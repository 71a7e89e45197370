#pragma once

#include <atomic>
#include <stdexcept>

namespace cardioid::deep {

// A request to give up work in progress, set by another thread: the
// explorer's new action cancels the work of the view before it.
using StopFlag = std::atomic<bool>;

// Thrown out of work that found its stop flag set.
class Stopped : public std::runtime_error {
 public:
  Stopped() : std::runtime_error("stopped") {}
};

// Throws Stopped when `stop` is given and set.
inline void CheckStop(const StopFlag* stop) {
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped();
}

}  // namespace cardioid::deep
