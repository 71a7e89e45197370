// The explorer at 1920 x 1080 in this process, driven as its window drives
// it: its keys, and its worker computing the current picture on every core
// but one.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "benches.h"
#include "explore/explorer.h"
#include "explore/frames.h"
#include "explore/worker.h"
#include "frontends/sdl/x_display.h"
#include "scratch_directory.h"
#include "support/session.h"

namespace cardioid::bench {

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using Clock = std::chrono::steady_clock;

int ExplorerThreads() {
  return static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) - 1;
}

explore::View StartView(const std::string& region, int width, int height) {
  explore::View view;
  view.region = *RegionOfText(region).first;
  view.width = width;
  view.height = height;
  return view;
}

Coloring SmoothColors() {
  Coloring coloring;
  coloring.smooth = true;
  coloring.map = *ParseMap("normal");
  return coloring;
}

bool CoarseDone(const explore::Picture& picture) {
  for (int j = 0; j < picture.Height(); j += explore::kCoarse) {
    if (picture.RowLevel(j) < explore::Picture::kCoarseDone) return false;
  }
  return true;
}

// An explorer and its worker, as the window has them: the current picture
// is computed on the worker, and Show() waits for it as the window would
// look at it, noting when its coarse picture was first complete.
class Driven {
 public:
  explicit Driven(const std::string& region, int width = kWidth, int height = kHeight)
      : explorer_(StartView(region, width, height), SmoothColors(), ExplorerThreads()),
        worker_(explorer_.Threads(), [this] { Changed(); }) {}

  // Computes the current picture to its end on the worker; the seconds from
  // `since` to its coarse picture.
  double Show(Clock::time_point since) {
    const std::shared_ptr<explore::Picture> picture = explorer_.CurrentPicture();
    {
      const std::unique_lock lock(mutex_);
      picture_ = picture;
      coarse_.reset();
    }
    worker_.Start(picture, explorer_.PreviousPicture());
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return picture->Finished(); });
    explorer_.PictureFinished();
    return std::chrono::duration<double>(coarse_.value_or(Clock::now()) - since).count();
  }
  explore::Explorer& Explorer() { return explorer_; }
  explore::Worker& Worker() { return worker_; }

 private:
  void Changed() {
    {
      const std::unique_lock lock(mutex_);
      if (!coarse_ && picture_ && CoarseDone(*picture_)) coarse_ = Clock::now();
    }
    worker_.Looked();
    changed_.notify_all();
  }

  explore::Explorer explorer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<explore::Picture> picture_;
  std::optional<Clock::time_point> coarse_;
  explore::Worker worker_;
};

// The window's frame of a driven explorer, its current picture composed in
// it as the window first shows it.
struct WindowFrame {
  explicit WindowFrame(explore::Explorer& explorer)
      : pixels(static_cast<std::size_t>(kWidth) * kHeight * 4),
        frame{pixels.data(), kWidth * 4, kWidth, kHeight, {}},
        threads(explorer.Threads() + 1) {
    frames.Compose(frame, *explorer.CurrentPicture(), explorer.Colors(), threads, false);
  }
  std::vector<uint8_t> pixels;
  explore::FrameBuffer frame;
  explore::Frames frames;
  int threads;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

void ExploreAction(benchmark::State& state, const std::string& region, ExploreMove move) {
  const KeyPress key = move == ExploreMove::Zoom ? KeyPress{'+', 0} : KeyPress{0, 0x4D};
  double coarse = 0;
  for (auto _ : state) {
    Driven driven(region);
    driven.Show(Clock::now());
    const Clock::time_point start = Clock::now();
    driven.Explorer().Key(key);
    coarse += driven.Show(start);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["coarse_s"] = coarse / static_cast<double>(state.iterations());
}

void ExploreFrame(benchmark::State& state, const std::string& region, int width, int height) {
  Driven driven(region, width, height);
  driven.Show(Clock::now());
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  const explore::FrameBuffer frame{pixels.data(), width * 4, width, height, {}};
  explore::Frames frames;
  explore::Explorer& explorer = driven.Explorer();
  const int threads = explorer.Threads() + 1;
  frames.Compose(frame, *explorer.CurrentPicture(), explorer.Colors(), threads, false);
  int notch = 0;
  double worst = 0;
  for (auto _ : state) {
    // In and out in turn about a point off the centre, the worker busy with
    // the view before, as after a quick turn of the wheel.
    const explore::View shown = explorer.CurrentPicture()->ViewNow();
    const Clock::time_point start = Clock::now();
    explorer.Pointer({explore::PointerAction::Wheel, explore::PointerButton::None, width / 3,
                      height / 3, notch++ % 2 == 0 ? 1 : -1});
    const std::shared_ptr<explore::Picture> next = explorer.CurrentPicture();
    frames.Follow(frame, shown, next->ViewNow());
    driven.Worker().Start(next, explorer.PreviousPicture());
    frames.Compose(frame, *next, explorer.Colors(), threads, false);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    worst = std::max(worst, took);
    state.SetIterationTime(took);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  state.counters["worst_s"] = worst;
}

namespace {

// The median length of the runs of equal pixels along the frame's rows: 4
// for a coarse picture, more for one enlarged.
double MedianRun(const explore::FrameBuffer& frame) {
  std::vector<int> runs;
  for (int j = 0; j < frame.height; ++j) {
    const uint8_t* row = frame.Row(j);
    int run = 1;
    for (int i = 1; i < frame.width; ++i) {
      if (frame.Get(row, i) == frame.Get(row, i - 1)) {
        ++run;
      } else {
        runs.push_back(run);
        run = 1;
      }
    }
    runs.push_back(run);
  }
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

void ExploreWheelBurst(benchmark::State& state, const std::string& region, int notches) {
  double median = 0, worst = 0, after = 0;
  for (auto _ : state) {
    Driven driven(region);
    driven.Show(Clock::now());
    explore::Explorer& explorer = driven.Explorer();
    WindowFrame window(explorer);
    const explore::FrameBuffer& frame = window.frame;
    explore::Frames& frames = window.frames;
    const int threads = window.threads;
    std::shared_ptr<explore::Picture> shown = explorer.CurrentPicture();
    std::vector<double> runs;
    Clock::time_point last;
    for (int notch = 0; notch < notches; ++notch) {
      // About the centre, on the boundary at the places explored. As the
      // window does it: the frame moved and scaled, the new picture
      // started, frames composed at 60 Hz until the next notch.
      last = Clock::now();
      explorer.Pointer({explore::PointerAction::Wheel, explore::PointerButton::None, kWidth / 2,
                        kHeight / 2, 1});
      const std::shared_ptr<explore::Picture> next = explorer.CurrentPicture();
      next->ShowOver(frames.Follow(frame, shown->ViewNow(), next->ViewNow()));
      driven.Worker().Start(next, explorer.PreviousPicture());
      shown = next;
      while (Clock::now() < last + std::chrono::milliseconds(100)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        frames.Compose(frame, *shown, explorer.Colors(), threads, false);
      }
      runs.push_back(MedianRun(frame));
    }
    while (!CoarseDone(*shown)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double took = std::chrono::duration<double>(Clock::now() - last).count();
    after = std::max(after, took);
    std::sort(runs.begin(), runs.end());
    median = std::max(median, runs[runs.size() / 2]);
    worst = std::max(worst, runs.back());
    state.SetIterationTime(took);
  }
  state.counters["median_run_px"] = median;
  state.counters["worst_run_px"] = worst;
  state.counters["coarse_after_last_s"] = after;
}

void ExploreCycle(benchmark::State& state, const std::string& region) {
  Driven driven(region);
  driven.Show(Clock::now());
  explore::Explorer& explorer = driven.Explorer();
  WindowFrame window(explorer);
  const explore::FrameBuffer& frame = window.frame;
  explore::Frames& frames = window.frames;
  const int threads = window.threads;
  double cpu = 0, wall = 0;
  long long steps = 0;
  for (auto _ : state) {
    // A step as the window makes it at 60 Hz.
    explorer.Cycle(explorer.CycleSpeed() / 60);
    const double before = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    frames.Compose(frame, *explorer.CurrentPicture(), explorer.Colors(), threads, true);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    cpu += ProcessCpuSeconds() - before;
    wall += took;
    ++steps;
    state.SetIterationTime(took);
  }
  // The cores a second of steps at 60 Hz takes.
  state.counters["cores_at_60Hz"] = cpu / static_cast<double>(steps) * 60;
  state.counters["step_s"] = wall / static_cast<double>(steps);
}

void ExploreAtRest(benchmark::State& state) {
  Driven driven("-0.743643887037151,0.131825904205330,1e-10");
  driven.Show(Clock::now());
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpu += ProcessCpuSeconds() - before;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void ExploreStopLatency(benchmark::State& state, const std::string& region, uint32_t iterations,
                        const std::vector<double>& moments) {
  explore::View view = StartView(region, kWidth, kHeight);
  view.automatic = iterations == 0;
  view.iterations = view.automatic ? explore::DepthIterations(view.region.exact) : iterations;
  // What the worker starts on once the stopped picture has given up: done at once.
  explore::View next = StartView(kFullView.typed, kWidth, kHeight);
  next.width = next.height = 8;
  std::vector<double> worst(moments.size());
  std::vector<int> rows(moments.size());
  for (auto _ : state) {
    double slowest = 0;
    for (std::size_t k = 0; k < moments.size(); ++k) {
      explore::Worker worker(ExplorerThreads(), [] {});
      const auto picture = std::make_shared<explore::Picture>(view, true);
      worker.Start(picture, nullptr);
      std::this_thread::sleep_for(std::chrono::duration<double>(moments[k]));
      rows[k] = 0;
      for (int j = 0; j < picture->Height(); ++j) rows[k] += picture->RowLevel(j) > 0 ? 1 : 0;
      const bool finished = picture->Finished();
      // Start sets the stop and returns; the worker lets go of the picture
      // once its work has given up.
      const Clock::time_point stop = Clock::now();
      worker.Start(std::make_shared<explore::Picture>(next, true), nullptr);
      while (picture.use_count() > 1) std::this_thread::sleep_for(std::chrono::microseconds(20));
      const double latency = std::chrono::duration<double>(Clock::now() - stop).count();
      if (finished) {
        rows[k] = -1;
      } else {
        worst[k] = std::max(worst[k], latency);
        slowest = std::max(slowest, latency);
      }
    }
    state.SetIterationTime(slowest);
  }
  for (std::size_t k = 0; k < moments.size(); ++k) {
    const std::string at = std::to_string(static_cast<int>(std::lround(moments[k] * 1e3))) + "ms";
    state.counters["stop_s_at_" + at] = worst[k];
    state.counters["rows_at_" + at] = rows[k];
  }
}

void ExploreHold(benchmark::State& state, const std::string& region, double seconds) {
  std::vector<double> intervals, work;
  for (auto _ : state) {
    Driven driven(region);
    driven.Show(Clock::now());
    explore::Explorer& explorer = driven.Explorer();
    WindowFrame window(explorer);
    const explore::FrameBuffer& frame = window.frame;
    explore::Frames& frames = window.frames;
    const int threads = window.threads;
    std::shared_ptr<explore::Picture> shown = explorer.CurrentPicture();
    // The middle button held off the centre, as the window's loop runs it:
    // a step of the zoom a frame, the frame moved and scaled when the view
    // changed, the worker started on the new view and never waited for.
    const Clock::time_point start = Clock::now();
    const auto now = [&start] {
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    explorer.HoldStart({kWidth / 3.0, kHeight / 3.0}, true, 0);
    Clock::time_point last = start;
    for (Clock::time_point next = start; now() < seconds;) {
      std::this_thread::sleep_until(next);
      const Clock::time_point begun = Clock::now();
      if (begun != start) intervals.push_back(std::chrono::duration<double>(begun - last).count());
      last = begun;
      next = begun + std::chrono::milliseconds(16);
      explorer.HoldTick(now());
      const std::shared_ptr<explore::Picture> current = explorer.CurrentPicture();
      if (current != shown) {
        current->ShowOver(frames.Follow(frame, shown->ViewNow(), current->ViewNow()));
        driven.Worker().Start(current, explorer.PreviousPicture());
        shown = current;
      }
      frames.Compose(frame, *shown, explorer.Colors(), threads, false);
      work.push_back(std::chrono::duration<double>(Clock::now() - begun).count());
    }
    explorer.HoldEnd(now());
    state.SetIterationTime(now());
  }
  std::sort(intervals.begin(), intervals.end());
  std::sort(work.begin(), work.end());
  const auto percentile = [](const std::vector<double>& sorted, int p) {
    return sorted[sorted.size() * p / 100];
  };
  state.counters["frames"] = static_cast<double>(intervals.size());
  // The share of intervals above the goal of a frame every 16 ms, with a
  // millisecond for the clock's own lateness.
  state.counters["late_share"] =
      static_cast<double>(intervals.end() -
                          std::upper_bound(intervals.begin(), intervals.end(), 0.017)) /
      static_cast<double>(intervals.size());
  for (const int p : {50, 90, 95, 99}) {
    const std::string name = std::string("p").append(std::to_string(p));
    state.counters[name + "_interval_s"] = percentile(intervals, p);
    state.counters[name + "_work_s"] = percentile(work, p);
  }
  state.counters["worst_interval_s"] = intervals.back();
  state.counters["worst_work_s"] = work.back();
}

void ExploreFirstPicture(benchmark::State& state, const std::string& region) {
  double first = 0, coarse = 0, finished = 0, render = 0;
  for (auto _ : state) {
    explore::Worker worker(ExplorerThreads(), [] {});
    explore::View view = StartView(region, kWidth, kHeight);
    view.iterations = explore::DepthIterations(view.region.exact);
    const auto picture = std::make_shared<explore::Picture>(view, true);
    const Clock::time_point start = Clock::now();
    worker.Start(picture, nullptr);
    // Usable: the first pass of the coarse rows, across the whole view.
    const auto seen = [&](int step) {
      for (int j = 0; j < picture->Height(); j += step) {
        if (picture->RowLevel(j) < explore::Picture::kEdgeDone) return false;
      }
      return true;
    };
    std::optional<double> at_first, at_coarse;
    while (!picture->Finished()) {
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      if (!at_first && seen(explore::kCoarseGroup)) at_first = t;
      if (!at_coarse && seen(explore::kCoarse)) at_coarse = t;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    first += at_first.value_or(t);
    coarse += at_coarse.value_or(t);
    finished += t;
    // render of the same view: its iterations, smooth colours, the same threads.
    const testing::Session session;
    const Clock::time_point begun = Clock::now();
    const testing::Result r =
        session.RunArgs({"render", region, "--size", "1920x1080", "--iterations",
                         std::to_string(picture->Iterations()), "--method", "smooth", "--threads",
                         std::to_string(ExplorerThreads()), "-o", "r.png"});
    if (r.status != 0) {
      state.SkipWithError(("render failed: " + r.err).c_str());
      break;
    }
    render += std::chrono::duration<double>(Clock::now() - begun).count();
    state.SetIterationTime(t);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["first_s"] = first / n;
  state.counters["coarse_s"] = coarse / n;
  state.counters["finished_s"] = finished / n;
  state.counters["render_s"] = render / n;
}

void ExplorePeakMemory(benchmark::State& state, int zooms) {
  const ScratchDirectory dir;
  std::string keys;
  for (int k = 0; k < zooms; ++k) keys += "+{view view.json}";
  // 1000 iterations, not the automatic choice's tens of thousands on this
  // boundary: the pictures come sooner and still fill the budget.
  RunForPeakMemory(state, {"explore", "-0.743643887037151,0.131825904205330,2.5", "--iterations",
                           "1000", "--headless", "--size", "3840x2160", "--keys", keys});
}

void ExploreWindowPeakMemory(benchmark::State& state, int zooms) {
  long peak_kib = 0;
  for (auto _ : state) {
    try {
      const testing::XDisplay display(3840, 2160);
      const testing::Session session;
      testing::WindowProgram program(
          display, session, CARDIOID_BINARY,
          {"explore", "-0.743643887037151,0.131825904205330,2.5", "--iterations", "1000"});
      display.Tool({"xdotool", "windowsize", program.Window(), "3840", "2160"});
      std::this_thread::sleep_for(std::chrono::seconds(4));
      // Each picture given the time to finish and go into history.
      for (int k = 0; k < zooms; ++k) {
        program.Type("+");
        std::this_thread::sleep_for(std::chrono::seconds(4));
      }
      peak_kib = HighWaterKib(program.Pid());
      program.Type("q");
      if (program.Wait() != 0) throw std::runtime_error("the explorer failed: " + program.Errors());
    } catch (const std::runtime_error& failure) {
      state.SkipWithError(failure.what());
      break;
    }
  }
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
}

}  // namespace cardioid::bench
