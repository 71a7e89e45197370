#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture_colors.h"

namespace cardioid::bench {

// A region of the plane, as a parameter file holds it and as it is typed at
// the region prompt.
struct Region {
  double cx, cy, height;
  const char* typed;
};

inline constexpr Region kAllInside{-0.2, 0, 0.2, "-0.2,0,0.2"};
inline constexpr Region kFullView{-0.5, 0, 2.5, "-0.5,0,2.5"};
inline constexpr Region kBoundaryZoom{-0.7436, 0.1318, 0.0001, "-0.7436,0.1318,0.0001"};

// Every pixel of the region's picture through the plain one-pixel loop, and
// through the program's column kernel.
void ReferenceLoop(benchmark::State& state, Region region);
void Kernel(benchmark::State& state, Region region);

// The Generate and Display commands run in this process on a headless PC, in
// a scratch directory, from the menu's point of view to the held picture.
void Generate(benchmark::State& state, Region region, int threads);
void Display(benchmark::State& state);

// The render verb's rows of the region at width x height to a PNG in this
// process; and the peak memory of the program rendering the full view at
// width x height to a file, a new one or one written in place.
void Render(benchmark::State& state, Region region, int width, int height, int threads);
void RenderPeakMemory(benchmark::State& state, int width, int height, bool in_place);
// The program rendering the seahorse valley at 640 x 480 and 1000 iterations
// with --samples `samples`: the cost of supersampling against 1.
void RenderSamples(benchmark::State& state, int samples);

// Runs the program with `args` as each iteration of the benchmark and
// counts its peak memory (peak_MiB); a run that fails is the benchmark's error.
void RunForPeakMemory(benchmark::State& state, std::vector<std::string> args);
// Runs the program with `args` once; its peak memory in KiB, or -1 when it
// fails.
long RunWatchingMemory(std::vector<std::string> args);
// The high-water mark of a running process's memory (VmHWM), in KiB. A
// child's rusage will not do: it starts from the high-water mark of the
// memory it was spawned from, the benchmark's own.
long HighWaterKib(pid_t pid);
// Waits for the process to end, reading its high-water mark until it does;
// the last read.
long WaitWatchingMemory(pid_t pid, int& status);

// Posters of the full view: the peak memory of the program rendering the
// first `rows` rows of a width x height poster; and a side x side poster
// rendered in strips of `strip_rows` rows and joined, the join's wall time
// (manual time) and peak memory, the most any strip took (strips_peak_MiB),
// and the time zlib alone takes to inflate the poster's image data and
// deflate it again (zlib_s).
void PosterStrip(benchmark::State& state, int width, int height, int rows);
void PosterJoin(benchmark::State& state, int side, int strip_rows);

// A public deep-zoom location: the region as render reads it, and its
// iteration limit, read from bench/locations/NAME.txt.
struct DeepLocation {
  std::string region;
  uint32_t iterations = 0;
};
DeepLocation ReadLocation(const std::string& name);

// At 1920 x 1080 pixels of the location: a few pixels of one row by the
// bench's own plain MPFR loop at the reference's precision; four rows by the
// deep engine on one core (its reference made beforehand); and the whole
// render as a process on `threads` threads, with its peak memory.
void DeepPlainLoop(benchmark::State& state, const DeepLocation& location);
void DeepEngine(benchmark::State& state, const DeepLocation& location);
// The engine's four rows one pixel at a time: with each pixel's distance
// estimate, or the counts alone, what the derivative's cost is set against.
void DeepEnginePixels(benchmark::State& state, const DeepLocation& location, bool distance);
void DeepRender(benchmark::State& state, const DeepLocation& location, int threads);
// The whole render of the location at width x height as a process on one
// thread without the check (--verify 0), the reference and its choice
// included: its time a pixel against the plain loop's (pixels), the lanes
// its differences are counted in (lanes); the type of those by name.
void DeepProcess(benchmark::State& state, const DeepLocation& location, int width, int height);
std::string DeepDeltas(const DeepLocation& location);
// The whole render as a process deep in the cardioid, where the reference
// never escapes, at `iterations`, with its peak memory.
void DeepRenderInside(benchmark::State& state, uint32_t iterations);

// zoom's stages for a 1920 x 1080 video of the location at 60 frames a
// second, 4 seconds a doubling, on `threads` threads: the deepest keyframe
// as a job renders it (a process; the video's keyframes and frames as
// counters), a frame made from two keyframes and coloured (frames_per_s),
// and a frame encoded to H.264 (manual time; finish_s the encoder's drain).
void ZoomKeyframe(benchmark::State& state, const DeepLocation& location, int threads);
void ZoomFrames(benchmark::State& state, const DeepLocation& location, int threads,
                ShadeKind shade);
void ZoomEncoding(benchmark::State& state, const DeepLocation& location, int threads);

// The render of `region` at width x height as a process on every core:
// choosing its iteration limit and colours' density, or `given` the limit
// it chooses (iterations) and a density.
void DeepChosenLimit(benchmark::State& state, const std::string& region, int width, int height,
                     bool given);

// The explorer at 1920 x 1080 from the finished picture of `region`: the
// time to the next view's finished picture after a zoom by 2 about the
// centre or a pan by an eighth of the window (manual time), and to its
// coarse picture (coarse_s).
enum class ExploreMove { Zoom, Pan };
void ExploreAction(benchmark::State& state, const std::string& region, ExploreMove move);
// The explorer's response to a turn of the wheel at `width` x `height`:
// the time from the notch to the frame that shows the picture before moved
// and scaled to the new view (manual time), while the worker computes.
void ExploreFrame(benchmark::State& state, const std::string& region, int width, int height);
// The explorer's wheel turned `notches` times into `region` at 1920 x 1080,
// 100 ms apart, its frames composed at 60 Hz: the median length of the runs
// of equal pixels along the rows of the frame each notch found, the median
// over the notches (median_run_px: 4 where each coarse picture came in
// time) and the worst, and the time from the last notch to its complete
// coarse picture (coarse_after_last_s, manual time).
void ExploreWheelBurst(benchmark::State& state, const std::string& region, int notches);
// A step of colour cycling at 1920 x 1080 from the finished picture of
// `region`: its time (manual time, and step_s), and the cores such steps
// take at 60 a second (cores_at_60Hz).
void ExploreCycle(benchmark::State& state, const std::string& region);
// The CPU time the explorer takes in a second at rest, its picture finished
// and no colours cycling (cpu_s).
void ExploreAtRest(benchmark::State& state);
// The explorer's worker computing a 1920 x 1080 picture of `region` (with
// `iterations`, or the automatic choice for 0), stopped `moments` seconds
// after its start: the time from setting the stop to the worker idle, the
// worst of an iteration's moments (manual time), and per moment the worst
// of the iterations (stop_s_at_Nms) and the rows
// published when it was set (rows_at_Nms: 0 while the reference and its
// check are made; -1 where the picture was finished before).
void ExploreStopLatency(benchmark::State& state, const std::string& region, uint32_t iterations,
                        const std::vector<double>& moments);
// The peak memory of the explorer at 3840 x 2160 (peak_MiB) after `zooms`
// zooms, each view's picture finished and kept in history as far as its
// budget goes.
void ExplorePeakMemory(benchmark::State& state, int zooms);
// The middle button held for `seconds` at 1920 x 1080, the window's loop
// driven as it runs: the intervals between frames (median, 99th
// percentile, worst) and the work of each, while the engine is busy.
void ExploreHold(benchmark::State& state, const std::string& region, double seconds);
// A view's picture at 1920 x 1080 on the worker from nothing: the seconds
// to its first usable picture (the first pass of coarse rows), to the
// whole coarse picture, to the finished one, and render of the same view
// (its process, the PNG written).
void ExploreFirstPicture(benchmark::State& state, const std::string& region);
// The same in the explorer's window at 3840 x 2160 on a virtual X display
// (Xvfb, driven by xdotool), each picture given four seconds.
void ExploreWindowPeakMemory(benchmark::State& state, int zooms);

// Medians over the runs of a whole process, in seconds: wall time, and CPU
// time (user and system) of all its threads.
struct ProcessTime {
  double wall = 0;
  double cpu = 0;
};

struct ProcessTimes {
  ProcessTime reference;   // the plain reference program
  ProcessTime all_cores;   // a headless session generating it, a thread per core
  ProcessTime one_thread;  // the same with --threads 1
};

// The region's picture made by whole processes, timed by hyperfine in
// alternating rounds, each round the three in turn. Every picture written
// must be the bytes of the first; std::runtime_error if one is not, or if
// hyperfine or a process fails.
ProcessTimes TimeProcesses(const Region& region, int rounds);
// A headless session that quits at once.
ProcessTime TimeStartUp(int runs);

}  // namespace cardioid::bench
