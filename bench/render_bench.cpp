// The render verb: its speed at a large size on every core, and its peak
// memory at very large ones, as a user runs it, to a new file and in place;
// and what supersampling costs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benches.h"
#include "cli/render_command.h"
#include "image/png_stream.h"
#include "scratch_directory.h"

// Speed is measured in this process, by rendering into a sink that only counts bytes, while memory
// is measured on the built program run as a child. For the child, the argument list gets the
// binary's path in front, the process is spawned, and its high-water mark is read from /proc until
// it exits. A negative result stands for a failed run and makes the benchmark skip with an error.
extern char** environ;

namespace cardioid::bench {

void Render(benchmark::State& state, Region region, int width, int height, int threads) {
  const RenderJob job{{region.cx, region.cy, region.height},
                      {width, height},
                      {0, height},
                      {Adapter::LeadingEdge, ColorMethod::Cutoff, *ParseMap("normal")},
                      threads};
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Starts again from zero each iteration, so PNG_MiB is the size of one picture and not the sum
    // over the iterations.
    bytes = 0;
    PngStream png(
        width, height, {}, [&bytes](const uint8_t*, std::size_t size) { bytes += size; }, "bench");
    RenderRows(job, png, [](long long) {});
  }
  const double pixels = static_cast<double>(width) * height;
  state.counters["Mpixels"] = pixels / 1e6;
  state.counters["PNG_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void RenderPeakMemory(benchmark::State& state, int width, int height, bool in_place) {
  const ScratchDirectory dir;
  const std::string output = "render.png";
  if (in_place) {
    // A file with a second name is written in place, through a scratch file.
    std::ofstream(output) << "old";
    std::filesystem::create_hard_link(output, "second.png");
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  RunForPeakMemory(state, {"render", "-0.5,0,2.5", "--size", size, "--quiet", "-o", output});
}

void RenderSamples(benchmark::State& state, int samples) {
  const ScratchDirectory dir;
  for (auto _ : state) {
    // The peak serves only to tell failure from success here; the result is the iteration's time.
    const long peak_kib =
        RunWatchingMemory({"render", "-0.7436,0.1318,0.0001", "--size", "640x480", "--iterations",
                           "1000", "--samples", std::to_string(samples), "--quiet", "-o", "s.png"});
    if (peak_kib < 0) {
      state.SkipWithError("the program failed");
      break;
    }
  }
}

// The kernel gives the figure in KiB. An exited process that is not yet reaped has no such line
// and reads as 0, which leaves the caller's maximum as it was.
long HighWaterKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The mark never falls while the program runs, so a reading every 2 ms misses only growth after
// the last one. The waitpid that ends the loop also reaps the child and fills in `status`.
long WaitWatchingMemory(pid_t pid, int& status) {
  long peak_kib = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    peak_kib = std::max(peak_kib, HighWaterKib(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return peak_kib;
}

long RunWatchingMemory(std::vector<std::string> args) {
  args.insert(args.begin(), CARDIOID_BINARY);
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const long peak_kib = WaitWatchingMemory(pid, status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak_kib : -1;
}

void RunForPeakMemory(benchmark::State& state, std::vector<std::string> args) {
  long peak_kib = 0;
  for (auto _ : state) {
    peak_kib = RunWatchingMemory(args);
    if (peak_kib < 0) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  // The last iteration's peak, in MiB: 51200 KiB gives 50.
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
}

}  // namespace cardioid::bench
