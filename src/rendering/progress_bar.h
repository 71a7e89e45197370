#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace cardioid {

// The rate of the rows lately: pixels a second over the samples of the last
// kWindow seconds (and the one before them), so that the time left follows
// rows that grow slower or faster, as a rate since the start would not.
class RecentRate {
 public:
  static constexpr double kWindow = 5;

  // `pixels` done at `seconds`, both growing.
  void Add(double seconds, long long pixels);
  // 0 until two samples are apart in time.
  double PixelsPerSecond() const;

 private:
  struct Sample {
    double seconds;
    long long pixels;
  };
  std::deque<Sample> samples_;
};

// A one-line progress bar on standard error, cut to the terminal's width:
// first what comes before the rows (the reference orbit's iterations, the
// check), then rows done of all, pixels a second and the time left, with a
// note after them; redrawn at most ten times a second and wiped at the end.
class ProgressBar {
 public:
  ProgressBar(int rows, int width);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` iterations of the reference orbit's `all`.
  void Orbit(uint64_t done, uint64_t all);
  // A stage before the rows, shown at once.
  void Stage(const std::string& text);
  // Shown after the rows' figures from now on.
  void Note(const std::string& text) { note_ = text; }
  // `pixels` of the rows are done.
  void Update(long long pixels);

 private:
  using Clock = std::chrono::steady_clock;

  bool Due();
  void Show(const std::string& line);
  void Draw(long long pixels);

  int rows_;
  int width_;
  std::string note_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_ = start_;
  bool rows_started_ = false;
  RecentRate rate_;
};

}  // namespace cardioid
