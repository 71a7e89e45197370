#include "rendering/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace cardioid {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

void WriteError(const std::string& text) {
  // Standard error is a terminal here; a failed write just loses the bar.
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
}

// The columns a line may take: the terminal's width less one, so that the
// cursor never wraps.
std::size_t LineWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
  return 79;
}

}  // namespace

void RecentRate::Add(double seconds, long long pixels) {
  // Samples closer than a tenth of the window take each other's place: a few
  // dozen are kept, however often the rows report.
  const std::size_t n = samples_.size();
  if (n >= 2 && seconds - samples_[n - 2].seconds < kWindow / 10) {
    samples_.back() = {seconds, pixels};
  } else {
    samples_.push_back({seconds, pixels});
  }
  // The oldest kept is the last one at or before the window's start.
  while (samples_.size() > 2 && samples_[1].seconds <= seconds - kWindow) samples_.pop_front();
}

double RecentRate::PixelsPerSecond() const {
  if (samples_.size() < 2) return 0;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  if (!(last.seconds > first.seconds)) return 0;
  return static_cast<double>(last.pixels - first.pixels) / (last.seconds - first.seconds);
}

ProgressBar::ProgressBar(int rows, int width) : rows_(rows), width_(width) {}

ProgressBar::~ProgressBar() {
  WriteError('\r' + std::string(LineWidth(), ' ') + '\r');
}

bool ProgressBar::Due() {
  const Clock::time_point now = Clock::now();
  if (now - drawn_ < kRedraw) return false;
  drawn_ = now;
  return true;
}

void ProgressBar::Show(const std::string& line) {
  // Padded with blanks to the width, so that a shorter line hides a longer one.
  std::string shown = "\r";
  shown.append(line, 0, LineWidth());
  shown.resize(LineWidth() + 1, ' ');
  WriteError(shown);
}

void ProgressBar::Orbit(uint64_t done, uint64_t all) {
  if (Due()) {
    Show("reference orbit " + std::to_string(done) + "/" + std::to_string(all) + " iterations");
  }
}

void ProgressBar::Stage(const std::string& text) {
  drawn_ = Clock::now();
  Show(text);
}

void ProgressBar::Update(long long pixels) {
  const Clock::time_point now = Clock::now();
  if (!rows_started_) {
    // The rate counts from the first row, not from the orbit before it.
    rows_started_ = true;
    start_ = now;
  }
  rate_.Add(std::chrono::duration<double>(now - start_).count(), pixels);
  if (Due()) Draw(pixels);
}

void ProgressBar::Draw(long long pixels) {
  const long long all = static_cast<long long>(rows_) * width_;
  const double rate = rate_.PixelsPerSecond();
  const long long left = rate > 0 ? static_cast<long long>((all - pixels) / rate + 0.5) : 0;
  char figures[128];
  std::snprintf(figures, sizeof figures, " %lld/%d rows  %.2f Mpixel/s  %lld:%02lld left",
                pixels / width_, rows_, rate / 1e6, left / 60, left % 60);
  const std::string rest = note_.empty() ? figures : std::string(figures) + "  " + note_;
  // The bar gives way to the figures on a narrow terminal.
  const int bar = static_cast<int>(std::clamp<long long>(
      static_cast<long long>(LineWidth()) - static_cast<long long>(rest.size()) - 2, 8, kBarWidth));
  const int filled = static_cast<int>(bar * pixels / all);
  std::string line(1, '[');
  line.append(filled, '#').append(bar - filled, '.').append(1, ']').append(rest);
  Show(line);
}

}  // namespace cardioid
