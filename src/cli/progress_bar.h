#pragma once

#include <chrono>

namespace cardioid {

// A one-line progress bar on standard error: rows done of all, pixels a
// second and the time left, redrawn at most ten times a second and wiped
// at the end.
class ProgressBar {
 public:
  ProgressBar(int rows, int width);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `pixels` of the rows are done.
  void Update(long long pixels);

 private:
  using Clock = std::chrono::steady_clock;

  void Draw(long long pixels) const;

  int rows_;
  int width_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_ = start_;
};

}  // namespace cardioid
