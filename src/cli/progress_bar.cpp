/*
 * Draws progress over itself on one terminal line: Update limits how often, Draw works out the
 * figures from the time since construction, and the destructor blanks the line.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace cardioid {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;
constexpr int kLineWidth = 79;

void WriteError(const std::string& text) {
  // Standard error is a terminal here; a failed write just loses the bar.
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

ProgressBar::ProgressBar(int rows, int width) : rows_(rows), width_(width) {}

ProgressBar::~ProgressBar() {
  WriteError('\r' + std::string(kLineWidth, ' ') + '\r');
}

void ProgressBar::Update(long long pixels) {
  const Clock::time_point now = Clock::now();
  // The last drawing time begins as the start time, so work done within 100 ms never shows a bar.
  if (now - drawn_ < kRedraw) return;
  drawn_ = now;
  Draw(pixels);
}

void ProgressBar::Draw(long long pixels) const {
  const long long all = static_cast<long long>(rows_) * width_;
  const double seconds = std::chrono::duration<double>(drawn_ - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(pixels) / seconds : 0;
  // Multiplies before dividing, or the whole-number quotient would be 0 until the end: half the
  // pixels fill 12 of 24. Pixels must stay within 0 to all, as the dots' count may not go
  // negative.
  const int filled = static_cast<int>(kBarWidth * pixels / all);
  const long long left = rate > 0 ? static_cast<long long>((all - pixels) / rate + 0.5) : 0;
  char line[128];
  std::snprintf(line, sizeof line, "\r[%s%s] %lld/%d rows  %.1f Mpixel/s  %lld:%02lld left",
                std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                pixels / width_, rows_, rate / 1e6, left / 60, left % 60);
  WriteError(line);
}

}  // namespace cardioid
