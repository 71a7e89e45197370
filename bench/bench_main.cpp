// Escape-loop speed of the kernel against the plain loop, wall times of
// Generate and Display, and whole processes against a plain reference
// program, with a summary of the ratios that matter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "benches.h"

namespace {

using namespace cardioid::bench;

// The console report, keeping each benchmark's best time per iteration.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is chosen when standard output is a terminal; a report redirected to a file or a pipe
  // stays free of escape codes.
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // The library calls this with finished runs while the benchmarks are still going. The base class
  // prints them first, then the figures are stored under the names main registered, which is how
  // the summary finds them after RunSpecifiedBenchmarks returns.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows (mean, median and the like, made under repetitions) would otherwise be
      // stored as if they were runs. A failed run or one without iterations has no usable time and
      // would divide by zero below. A benchmark with nothing but such runs gets no entry, so
      // Seconds gives 0 for it.
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      // The accumulated time is the total over the run's iterations, in seconds whatever unit the
      // benchmark prints in: 0.6 s over 3 iterations is stored as 0.2. For benchmarks under
      // UseManualTime it is the sum of the times they set themselves.
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      // The function_name part is the name exactly as registered, without the suffixes the library
      // appends for its settings, such as /iterations:3 or /real_time. Using the full printed name
      // as the key would make the summary's lookups fail.
      const auto [it, added] = best_.try_emplace(run.run_name.function_name, seconds);
      // try_emplace leaves an existing entry alone, so a repeated benchmark comes here and the
      // smaller time is kept.
      if (!added) it->second = std::min(it->second, seconds);
      for (const auto& [counter, value] : run.counters) {
        // Overwritten by each later run, so under repetitions a counter can come from a different
        // run than the best time beside it.
        counters_[run.run_name.function_name + "/" + counter] = value;
      }
    }
  }

  // A counter of the benchmark's last run, or 0.
  double Counter(const std::string& name, const std::string& counter) const {
    const auto it = counters_.find(name + "/" + counter);
    // A missing counter and one that is truly 0 look the same to the caller, so callers test for a
    // value above 0 or put a floor under it before dividing.
    return it == counters_.end() ? 0 : it->second;
  }

  // Seconds per iteration, or 0 when the benchmark did not run.
  double Seconds(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? 0 : it->second;
  }

 private:
  // Keyed by the registered benchmark name; values are seconds.
  std::map<std::string, double> best_;
  // Keyed by the benchmark name, a slash and the counter name, the form Counter rebuilds for its
  // lookup.
  std::map<std::string, double> counters_;
};

// Takes the first processor's entry. Where the file cannot be opened the loop ends at once, and
// where it holds no such line the loop runs out; both give the fallback text.
std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    // rfind with position 0 can match at the start of the line alone, so it is a prefix test. The
    // + 2 steps over the colon and the space after it.
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown CPU";
}

// Both arguments are times for the same work, so 0.6 against 0.2 prints 3.00x. A time of 0 means
// that the benchmark did not run; the line is then left out, which also keeps the division sound.
void PrintRatio(const std::string& what, double slow, double fast) {
  if (slow > 0 && fast > 0) std::printf("  %-62s %6.2fx\n", what.c_str(), slow / fast);
}

// Registration and summary both build the name here, because the reporter finds a time by the
// exact string. The thread count is plain text in the name and does not set the library's own
// threading.
std::string GenerateName(const std::string& region, int threads) {
  return "Generate/" + region + "/threads:" + std::to_string(threads);
}

// Zooms of the explorer's peak memory figure: at 3840 x 2160 their packed
// pictures (5 to 20 MB each) fill the history's budget.
constexpr int kExploreZooms = 12;

// Rounds of the whole-process pairs: each a run of every program in turn.
constexpr int kRounds = 21;

// Figures of the tables; "-" for one not measured (a filtered-out benchmark).
std::string Milliseconds(double seconds) {
  // Takes seconds: 0.0167 becomes "16.7 ms".
  if (seconds <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}

// The table's counterpart of PrintRatio: it returns "-" instead of dropping the line, so that a
// row keeps its columns when one benchmark was filtered out.
std::string Ratio(double slow, double fast) {
  if (slow <= 0 || fast <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", slow / fast);
  return text;
}

std::string WallAndCpu(ProcessTime t) {
  return Milliseconds(t.wall) + " (" + Milliseconds(t.cpu) + ")";
}

// Headings and rows both pass through here and so share the column widths. A text wider than its
// column is not cut but pushes the rest of its row to the right.
void PrintRow(const std::string& work, const std::string& reference, const std::string& many,
              const std::string& many_ratio, const std::string& one, const std::string& one_ratio) {
  std::printf("  %-14s %20s %20s %8s %20s %8s\n", work.c_str(), reference.c_str(), many.c_str(),
              many_ratio.c_str(), one.c_str(), one_ratio.c_str());
}

// A whole render on one thread without the check, at a location and size.
struct DeepProcessCase {
  std::string place;
  DeepLocation location;
  int width;
  int height;
  // Serves both to register the case and to look up its time, so a change here keeps the two in
  // step.
  std::string Name() const {
    return "Deep/process/" + place + "/" + std::to_string(width) + "x" + std::to_string(height) +
           "/threads:1";
  }
};

// Parameters are taken by value, so a benchmark holds its own copies of the region or location it
// runs on. No iteration count is set, which leaves the library to choose one; benchmarks that need
// a fixed count or manual time are registered directly in main.
void Register(const std::string& name, auto function, auto... arguments) {
  // Wall time is asked for because the library otherwise goes by the CPU time of the main thread,
  // which misses work done by other threads.
  benchmark::RegisterBenchmark(name.c_str(), function, arguments...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps a usable
  // thread count for the names and the benchmarks.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::vector<std::pair<std::string, Region>> regions = {
      {"all_inside", kAllInside}, {"full_view", kFullView}, {"boundary_zoom", kBoundaryZoom}};
  const std::string many = std::to_string(cores) + (cores == 1 ? " thread" : " threads");
  for (const auto& [name, region] : regions) {
    Register("EscapeLoop/reference/" + name, ReferenceLoop, region);
    Register("EscapeLoop/kernel/" + name, Kernel, region);
  }
  for (const auto& [name, region] : regions) {
    // The set drops duplicates, so that no name is registered twice: 8 cores give 1, 2 and 8
    // threads, 2 cores give 1 and 2, and a single core gives just 1. The counts 1 and cores must
    // stay, since the summary and the first table look them up.
    for (const int threads : std::set<int>{1, std::min(2, cores), cores}) {
      Register(GenerateName(name, threads), Generate, region, threads);
    }
  }
  Register("Display/256000_bytes", Display);
  // The full view at 4:3 from about 4 to 200 million pixels: the time per
  // pixel should not grow with the size.
  const std::vector<std::pair<int, int>> render_sizes = {
      {2304, 1728}, {4608, 3456}, {9216, 6912}, {16384, 12288}};
  // Used again by the summary to find these times; the name carries the core count, so it differs
  // between machines.
  const auto render_name = [cores](std::pair<int, int> size) {
    return "Render/full_view/" + std::to_string(size.first) + "x" + std::to_string(size.second) +
           "/threads:" + std::to_string(cores);
  };
  for (const auto& size : render_sizes) {
    Register(render_name(size), Render, kFullView, size.first, size.second, cores);
  }
  const std::string peak_new = "RenderPeakMemory/full_view/16384x12288";
  const std::string peak_in_place = "RenderPeakMemory/full_view/16384x16384/in_place";
  for (const auto& [name, height, in_place] :
       {std::tuple{peak_new, 12288, false}, std::tuple{peak_in_place, 16384, true}}) {
    // A fixed count of one keeps the library from repeating a render this large until it has
    // gathered enough time. The figure of interest is the peak_MiB counter, which the summary
    // reads by this name.
    benchmark::RegisterBenchmark(name.c_str(), RenderPeakMemory, 16384, height, in_place)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }

  // These two appear in the console report alone; the summary has no line for them.
  for (const int samples : {1, 4}) {
    const std::string name = "Render/seahorse/640x480/samples:" + std::to_string(samples);
    benchmark::RegisterBenchmark(name.c_str(), RenderSamples, samples)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }

  // Posters: memory grows with the width alone, whatever the height.
  const std::vector<std::tuple<std::string, int, int, int>> poster_strips = {
      {"Poster/strip/100000x100", 100000, 100, 100},
      {"Poster/strip/1000000x1000000/rows:4", 1000000, 1000000, 4}};
  // A case's last number is the rows rendered, not the poster's height: the second renders 4 rows
  // of a million.
  for (const auto& [name, width, height, rows] : poster_strips) {
    benchmark::RegisterBenchmark(name.c_str(), PosterStrip, width, height, rows)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  constexpr int kPosterSide = 65536;
  constexpr int kPosterStripRows = 1024;
  // The name is fixed text, so it must be changed along with the two constants: 65536 rows in
  // strips of 1024 make the 64 strips it states.
  const std::string poster_join = "Poster/join/65536x65536/strips:64";
  // With manual time the benchmark reports the join's own duration, so the rendering of the strips
  // that precedes it stays out of the figure.
  benchmark::RegisterBenchmark(poster_join.c_str(), PosterJoin, kPosterSide, kPosterStripRows)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);

  // The order matters: the whole-process cases below take e113 as deep[0] and e1000 as deep[1].
  // The locations are read here, before the command line is parsed, so their files are needed even
  // when a filter leaves the deep benchmarks out.
  const std::vector<std::pair<std::string, DeepLocation>> deep = {{"e113", ReadLocation("e113")},
                                                                  {"e1000", ReadLocation("e1000")},
                                                                  {"tip", ReadLocation("tip")},
                                                                  {"e4000", ReadLocation("e4000")}};
  for (const auto& [name, location] : deep) {
    Register("Deep/plain_mpfr/" + name, DeepPlainLoop, location);
    Register("Deep/engine/" + name, DeepEngine, location);
    Register("Deep/engine/one_at_a_time/" + name, DeepEnginePixels, location, false);
    Register("Deep/engine/distance/" + name, DeepEnginePixels, location, true);
    // The same function as the smaller whole-process cases below, at the full 1920x1080, so that
    // the summary can set its time a pixel beside the plain loop's.
    benchmark::RegisterBenchmark(("Deep/render/" + name + "/1920x1080/one_core/verify:0").c_str(),
                                 DeepProcess, location, 1920, 1080)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    // On one core the set shrinks to a single entry of 1 thread, on two cores to one of 2 threads.
    // The run on all cores gets three iterations, the slower one on two threads just one.
    for (const int threads : std::set<int>{std::min(2, cores), cores}) {
      benchmark::RegisterBenchmark(
          ("Deep/render/" + name + "/1920x1080/threads:" + std::to_string(threads)).c_str(),
          DeepRender, location, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(threads == cores ? 3 : 1);
    }
  }

  // Whole renders on one thread without the check, at e1000, e113 and a
  // minibrot of short period, whose reference is a short periodic orbit.
  const DeepLocation short_orbit = ReadLocation("p334");
  // This location is not in the list above, so its plain loop is registered here; without it the
  // summary would have nothing to divide the p334 render by and would drop that line.
  Register("Deep/plain_mpfr/p334", DeepPlainLoop, short_orbit);
  const std::vector<DeepProcessCase> processes = {{"e1000", deep[1].second, 640, 480},
                                                  {"e113", deep[0].second, 960, 540},
                                                  {"p334", short_orbit, 640, 480}};
  for (const DeepProcessCase& p : processes) {
    benchmark::RegisterBenchmark(p.Name().c_str(), DeepProcess, p.location, p.width, p.height)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }

  // Deep in the cardioid the reference never escapes: its orbit and table
  // hold every iteration, the most memory a render's iterations can take.
  constexpr uint32_t kInsideIterations = 10000000;
  // The summary looks up both the time and the peak memory by this string.
  const std::string inside =
      "Deep/render/cardioid_1e-5/8x6/iterations:" + std::to_string(kInsideIterations);
  benchmark::RegisterBenchmark(inside.c_str(), DeepRenderInside, kInsideIterations)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  // A zoom video's stages, to e113.
  const DeepLocation zoom_target = ReadLocation("e113");
  benchmark::RegisterBenchmark("Zoom/keyframe/e113/3840x2160", ZoomKeyframe, zoom_target, cores)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  // 240 frames are one doubling of the zoom at 60 frames a second and 4 seconds a doubling, so the
  // average covers a full step from one scale to twice that scale.
  benchmark::RegisterBenchmark("Zoom/frame/1920x1080", ZoomFrames, zoom_target, cores,
                               cardioid::ShadeKind::None)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(240);
  // The same frames lit as a surface: their distances and directions
  // resampled beside the counts.
  benchmark::RegisterBenchmark("Zoom/frame/slope/1920x1080", ZoomFrames, zoom_target, cores,
                               cardioid::ShadeKind::Slope)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(240);
  benchmark::RegisterBenchmark("Zoom/encode/h264/1920x1080", ZoomEncoding, zoom_target, cores)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(240);
  // Renders choosing their limit, beside renders given it: a spiral whose
  // pixels all escape, the minibrot at its centre and one whose inside
  // holds a tenth of the view, and e113.
  const std::vector<std::pair<std::string, std::string>> chosen = {
      {"spiral_1e-30",
       "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-30"},
      {"minibrot_3e-32",
       "-0.74364388703715870475219150611477977821526,0.13182590420531197049313205638514067897295,"
       "3e-32"},
      {"e113", ReadLocation("e113").region}};
  // The height follows from the width at 16:9 in whole numbers: 320 gives 180 and 640 gives 360.
  // The size must stay the last part of the name, since the summary cuts it out after the final
  // slash.
  const auto chosen_name = [](const std::string& place, int width, bool given) {
    return "Deep/" + std::string(given ? "limit_given/" : "limit_chosen/") + place + "/" +
           std::to_string(width) + "x" + std::to_string(width * 9 / 16);
  };
  for (const auto& [place, region] : chosen) {
    for (const int width : {320, 640}) {
      // Both variants run at the same place and size, and differ just in whether the limit is
      // handed over. The summary divides one by the other.
      for (const bool given : {false, true}) {
        benchmark::RegisterBenchmark(chosen_name(place, width, given).c_str(), DeepChosenLimit,
                                     region, width, width * 9 / 16, given)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
      }
    }
  }

  // The explorer as its window drives it, at the full view, in seahorse
  // valley and at e113.
  const std::vector<std::pair<std::string, std::string>> explored = {
      {"full_view", kFullView.typed},
      {"seahorse_1e-10", "-0.743643887037151,0.131825904205330,1e-10"},
      {"e113", ReadLocation("e113").region}};
  const std::vector<std::pair<std::string, ExploreMove>> moves = {{"zoom", ExploreMove::Zoom},
                                                                  {"pan", ExploreMove::Pan}};
  const auto explore_name = [](const std::string& move, const std::string& place) {
    return "Explore/" + move + "/" + place + "/1920x1080";
  };
  for (const auto& [place, region] : explored) {
    for (const auto& [move, how] : moves) {
      benchmark::RegisterBenchmark(explore_name(move, place).c_str(), ExploreAction, region, how)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(3);
    }
  }
  const std::vector<std::pair<int, int>> frame_sizes = {{1920, 1080}, {3840, 2160}};
  const auto frame_name = [](const std::string& place, int width, int height) {
    return "Explore/frame/" + place + "/" + std::to_string(width) + "x" + std::to_string(height);
  };
  for (const auto& [place, region] : explored) {
    for (const auto& [width, height] : frame_sizes) {
      // Several iterations, because the summary prints the worst frame (worst_s) beside the
      // average one.
      benchmark::RegisterBenchmark(frame_name(place, width, height).c_str(), ExploreFrame, region,
                                   width, height)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(10);
    }
  }
  // Twenty notches of the wheel in two seconds, and colour cycling.
  constexpr int kBurstNotches = 20;
  const auto burst_name = [](const std::string& place) {
    return "Explore/wheel_burst/" + place + "/1920x1080";
  };
  const auto cycle_name = [](const std::string& place) {
    return "Explore/cycle/" + place + "/1920x1080";
  };
  for (const auto& [place, region] : explored) {
    benchmark::RegisterBenchmark(burst_name(place).c_str(), ExploreWheelBurst, region,
                                 kBurstNotches)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark(cycle_name(place).c_str(), ExploreCycle, region)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(60);
  }
  // The explorer's stop at the explored places and at e1000, each stopped
  // during its reference, its check and its rows; and with 10^8 iterations
  // beside the cusp, where the centre escapes at once but the cardioid's
  // pixels never do, so that the stop finds pixels deep in their own loops,
  // and deep in the cardioid, where the reference itself never escapes and
  // grows by 16 bytes an iteration.
  struct Stopped {
    // The name used in the report, the region as it is typed, and the iteration limit, where 0
    // leaves the choice to the program.
    std::string place;
    std::string region;
    uint32_t iterations;
  };
  std::vector<Stopped> stopped;
  for (const auto& [place, region] : explored) stopped.push_back({place, region, 0});
  stopped.push_back({"e1000", ReadLocation("e1000").region, 0});
  stopped.push_back({"cusp_1e8_iterations", "0.26,0,0.05", 100000000});
  stopped.push_back({"cardioid_1e-30_1e8_iterations", "-0.1,0.1,1e-30", 100000000});
  // Seconds after the worker's start. The summary turns them into milliseconds to rebuild the
  // counter names, so 0.005 is read back as stop_s_at_5ms.
  const std::vector<double> moments = {0.005, 0.05, 0.3, 1, 3};
  const auto stop_name = [](const std::string& place) {
    return "Explore/stop/" + place + "/1920x1080";
  };
  for (const auto& [place, region, iterations] : stopped) {
    benchmark::RegisterBenchmark(stop_name(place).c_str(), ExploreStopLatency, region, iterations,
                                 moments)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
  }
  // A held zoom's frames, and a view's first and finished pictures against
  // render of the same view.
  constexpr double kHoldSeconds = 3;
  const auto hold_name = [](const std::string& place) {
    return "Explore/hold/" + place + "/1920x1080";
  };
  for (const auto& [place, region] : explored) {
    benchmark::RegisterBenchmark(hold_name(place).c_str(), ExploreHold, region, kHoldSeconds)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  // A copy, so that adding e1000 here does not add it to the other loops over the explored places,
  // in the registrations above or in the summary below.
  std::vector<std::pair<std::string, std::string>> pictured = explored;
  pictured.emplace_back("e1000", ReadLocation("e1000").region);
  const auto first_name = [](const std::string& place) {
    return "Explore/first_picture/" + place + "/1920x1080";
  };
  for (const auto& [place, region] : pictured) {
    benchmark::RegisterBenchmark(first_name(place).c_str(), ExploreFirstPicture, region)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  // The summary repeats this name as literal text in two places; all three must change together.
  benchmark::RegisterBenchmark("Explore/at_rest/1s", ExploreAtRest)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  const std::string explore_peak = "Explore/peak_memory/3840x2160";
  benchmark::RegisterBenchmark(explore_peak.c_str(), ExplorePeakMemory, kExploreZooms)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  const std::string window_peak = "Explore/window_peak_memory/3840x2160";
  benchmark::RegisterBenchmark(window_peak.c_str(), ExploreWindowPeakMemory, kExploreZooms)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);

  // Registration has to be finished by the time the benchmarks are run below. Initialize takes the
  // flags it knows out of argv, so whatever is left is an argument it did not recognise, and the
  // program ends before measuring.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  // Passing the reporter replaces the library's default console output. It lives on main's stack,
  // so its stored figures are still there for the summary.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Everything printed up to the whole-process table comes from the reporter's stored figures;
  // nothing is measured again. Benchmarks left out by a filter read as 0, and their lines are
  // skipped or show "-".
  const auto s = [&reporter](const std::string& name) { return reporter.Seconds(name); };
  std::printf("\nSummary: %d cores, %s\n", cores, CpuModel().c_str());
  for (const auto& [name, region] : regions) {
    // The ratio of speeds is the inverse ratio of times, so the reference loop's time goes in as
    // the slow side.
    PrintRatio("escape loop passes per second, kernel / reference loop, " + name,
               s("EscapeLoop/reference/" + name), s("EscapeLoop/kernel/" + name));
  }
  for (const auto& [name, region] : regions) {
    // On a single core both names are the same benchmark and the ratio is 1.00x.
    PrintRatio("Generate " + name + " speed-up, " + std::to_string(cores) + " threads / 1",
               s(GenerateName(name, 1)), s(GenerateName(name, cores)));
  }
  for (const int threads : std::set<int>{std::min(2, cores), cores}) {
    PrintRatio("Generate all_inside, " + std::to_string(threads) +
                   " threads, against the reference loop on one core",
               s("EscapeLoop/reference/all_inside"), s(GenerateName("all_inside", threads)));
  }
  // Generate's picture is 640 x 200 pixels.
  const double generate = s(GenerateName("full_view", cores)) / 0.128;
  std::vector<double> per_mpixel;
  std::string sizes;
  std::string figures;
  for (const auto& size : render_sizes) {
    // Gives the labels 4, 16, 64 and 201 once rounded: 2304 x 1728 is 3.98 million pixels. The
    // cast makes the product a double before the division.
    const double mpixels = static_cast<double>(size.first) * size.second / 1e6;
    // A size that did not run is left out of both lists, so the sizes and the figures printed
    // still match one to one.
    if (s(render_name(size)) <= 0) continue;
    // Seconds over millions of pixels, times 1000, gives milliseconds per million: 0.04 s for 3.98
    // million pixels is about 10 ms.
    per_mpixel.push_back(s(render_name(size)) / mpixels * 1e3);
    char text[32];
    std::snprintf(text, sizeof text, "%s%.0f", sizes.empty() ? "" : "/", mpixels);
    sizes += text;
    std::snprintf(text, sizeof text, "%s%.2f", figures.empty() ? "" : " / ", per_mpixel.back());
    figures += text;
  }
  if (!per_mpixel.empty()) {
    // minmax needs at least one element, which the test above ensures, and the entries are above
    // zero, so the spread can be divided. A spread of 1.00x means that the time per pixel did not
    // change with the size.
    const auto [least, most] = std::ranges::minmax(per_mpixel);
    std::printf("  %-62s %s ms (spread %.2fx)\n",
                ("render full view, time per million pixels at " + sizes + " Mpx").c_str(),
                figures.c_str(), most / least);
  }
  // The time was already divided by 0.128, the picture's 128000 pixels in millions, so just the
  // step from seconds to milliseconds remains.
  if (generate > 0) {
    std::printf("  %-62s %6.2f ms\n", "Generate full view, time per million pixels",
                generate * 1e3);
  }
  for (const auto& [name, what] :
       {std::pair{peak_new, "peak memory of a 16384x12288 render"},
        std::pair{peak_in_place, "peak memory of a 16384x16384 render written in place"}}) {
    const double peak = reporter.Counter(name, "peak_MiB");
    if (peak > 0) {
      std::printf("  %-62s %6.1f MiB (%s 64 MiB)\n", what, peak, peak < 64 ? "under" : "NOT under");
    }
  }

  for (const auto& [name, width, height, rows] : poster_strips) {
    if (const double peak = reporter.Counter(name, "peak_MiB"); peak > 0) {
      std::printf("  %-62s %6.1f MiB (%s 64 MiB)\n",
                  ("peak memory of rows 0:" + std::to_string(rows) + " of a " +
                   std::to_string(width) + "x" + std::to_string(height) + " render")
                      .c_str(),
                  peak, peak < 64 ? "under" : "NOT under");
    }
  }
  if (const double join = s(poster_join); join > 0) {
    const double strips = reporter.Counter(poster_join, "strips_peak_MiB");
    const double peak = reporter.Counter(poster_join, "peak_MiB");
    const double zlib = reporter.Counter(poster_join, "zlib_s");
    // The verdict goes by the larger of the two peaks: a single strip over the limit counts as
    // much as the join itself.
    std::printf("  %-62s %.1f / %.1f MiB (%s 64 MiB)\n",
                "65536x65536 in 64 strips, peak memory of a strip / of the join", strips, peak,
                std::max(strips, peak) < 64 ? "under" : "NOT under");
    std::printf("  %-62s %.1f s / %.1f s (%.2fx)\n",
                "join of 65536x65536, time / zlib alone inflating and deflating", join, zlib,
                join / zlib);
  }

  for (const auto& [name, location] : deep) {
    // An iteration covers several pixels, as many as the counter says, so this is the time of one.
    // The floor of 1 avoids dividing by zero when the benchmark did not run; its time is then 0 as
    // well and PrintRatio stays silent.
    const double plain = s("Deep/plain_mpfr/" + name) /
                         std::max(1.0, reporter.Counter("Deep/plain_mpfr/" + name, "pixels"));
    const double engine =
        s("Deep/engine/" + name) / std::max(1.0, reporter.Counter("Deep/engine/" + name, "pixels"));
    const int lanes = static_cast<int>(reporter.Counter("Deep/engine/" + name, "lanes"));
    PrintRatio("deep " + name + ": a pixel on one core, plain MPFR loop / engine (" +
                   std::to_string(lanes) + (lanes == 1 ? " lane)" : " lanes)"),
               plain, engine);
    const std::string one_core = "Deep/render/" + name + "/1920x1080/one_core/verify:0";
    const int render_lanes = static_cast<int>(reporter.Counter(one_core, "lanes"));
    // Divides the same plain time by a whole process's time per pixel, which includes making the
    // reference, whereas the engine's figure above starts from a reference made beforehand.
    PrintRatio("  the same, whole process, --verify 0 (" + DeepDeltas(location) + ", " +
                   std::to_string(render_lanes) + (render_lanes == 1 ? " lane)" : " lanes)"),
               plain, s(one_core) / std::max(1.0, reporter.Counter(one_core, "pixels")));
    for (const int threads : std::set<int>{std::min(2, cores), cores}) {
      const std::string render =
          "Deep/render/" + name + "/1920x1080/threads:" + std::to_string(threads);
      const double wall = s(render);
      const double peak = reporter.Counter(render, "peak_MiB");
      // The bound is 64 MiB plus 64 bytes an iteration, in MiB: 1048576 iterations give 128 MiB.
      // The factor is a double because a 32-bit product would wrap from 2^26 iterations on.
      const double bound = 64 + 64.0 * location.iterations / (1 << 20);
      if (wall > 0) {
        std::printf(
            "  %-62s %6.2f s, peak %.1f MiB (bound %.1f MiB)\n",
            ("deep " + name + " 1920x1080, " + std::to_string(threads) + " threads").c_str(), wall,
            peak, bound);
      }
    }
  }

  for (const DeepProcessCase& p : processes) {
    const std::string plain = "Deep/plain_mpfr/" + p.place;
    // The plain loop is timed at 1920x1080 and these renders are smaller, so both sides are
    // reduced to the time of one pixel before they are compared.
    PrintRatio("deep " + p.place + " " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                   ": a pixel, plain MPFR loop / one thread's render, --verify 0",
               s(plain) / std::max(1.0, reporter.Counter(plain, "pixels")),
               s(p.Name()) / (static_cast<double>(p.width) * p.height));
  }
  if (const double peak = reporter.Counter(inside, "peak_MiB"); peak > 0) {
    // The same rule as for the other deep renders: 10^7 iterations give 64 + 610.4 = 674.4 MiB.
    const double bound = 64 + 64.0 * kInsideIterations / (1 << 20);
    std::printf("  %-62s %6.2f s, peak %.1f MiB (bound %.1f MiB)\n",
                "deep in the cardioid (0,0,1e-5) 8x6, 10^7 iterations", s(inside), peak, bound);
  }
  for (const auto& [place, region] : chosen) {
    for (const int width : {320, 640}) {
      const std::string name = chosen_name(place, width, false);
      // Here the first time is the render that chooses its limit, so a result above 1.00x is what
      // the choosing costs. The text after the last slash is the size, such as 320x180, and the
      // number in brackets is the limit that was chosen.
      PrintRatio("deep " + place + " " + name.substr(name.rfind('/') + 1) + ", limit chosen (" +
                     std::to_string(static_cast<long>(reporter.Counter(name, "iterations"))) +
                     ") / given",
                 s(name), s(chosen_name(place, width, true)));
    }
  }

  for (const auto& [place, region] : explored) {
    for (const auto& [move, how] : moves) {
      const std::string name = explore_name(move, place);
      if (s(name) <= 0) continue;
      // The benchmark's manual time is the finished picture; the coarse one, which comes earlier,
      // is in a counter.
      std::printf("  %-62s %s coarse, %s full\n",
                  ("explore 1920x1080 " + place + ", after a " + move).c_str(),
                  Milliseconds(reporter.Counter(name, "coarse_s")).c_str(),
                  Milliseconds(s(name)).c_str());
    }
  }
  for (const auto& [place, region] : explored) {
    for (const auto& [width, height] : frame_sizes) {
      const std::string name = frame_name(place, width, height);
      if (s(name) <= 0) continue;
      std::printf("  %-62s %s, worst %s (a frame at 60 Hz: 16.7 ms)\n",
                  ("explore " + std::to_string(width) + "x" + std::to_string(height) + " " + place +
                   ", a wheel notch to its frame")
                      .c_str(),
                  Milliseconds(s(name)).c_str(),
                  Milliseconds(reporter.Counter(name, "worst_s")).c_str());
    }
  }
  for (const auto& [place, region] : explored) {
    const std::string burst = burst_name(place);
    if (s(burst) > 0) {
      std::printf("  %-62s median run %.0f px (worst %.0f px), coarse %s after the last\n",
                  ("explore 1920x1080 " + place + ", 20 notches in 2 s").c_str(),
                  reporter.Counter(burst, "median_run_px"), reporter.Counter(burst, "worst_run_px"),
                  Milliseconds(reporter.Counter(burst, "coarse_after_last_s")).c_str());
    }
    const std::string cycle = cycle_name(place);
    if (s(cycle) > 0) {
      std::printf("  %-62s %s a step, %.2f cores at 60 steps a second\n",
                  ("explore 1920x1080 " + place + ", colour cycling").c_str(),
                  Milliseconds(reporter.Counter(cycle, "step_s")).c_str(),
                  reporter.Counter(cycle, "cores_at_60Hz"));
    }
  }
  for (const auto& [place, region, iterations] : stopped) {
    const std::string name = stop_name(place);
    if (s(name) <= 0) continue;
    std::string at;
    double worst = 0;
    for (const double moment : moments) {
      // Rounded rather than cut off, because a product such as 0.3 * 1e3 need not be exact in
      // binary and the text must match the counter's name to the digit.
      const std::string ms = std::to_string(static_cast<int>(std::lround(moment * 1e3)));
      const double rows = reporter.Counter(name, "rows_at_" + ms + "ms");
      const double latency = reporter.Counter(name, "stop_s_at_" + ms + "ms");
      // The rows published when the stop was set tell the stage: a negative count marks a picture
      // already finished, 0 the time before the first rows, and a positive count the rows
      // themselves.
      const char* stage = rows < 0 ? " (finished)" : rows == 0 ? " (reference/check)" : " (rows)";
      // Taken from the counters, which hold the worst iteration for a moment; the benchmark's own
      // time is an average over its iterations and could hide a slow stop.
      worst = std::max(worst, latency);
      at += (at.empty() ? "" : ", ") + ms + " ms: " + Milliseconds(latency) + stage;
    }
    std::printf("  %-62s %s worst; stopped at %s\n",
                ("explore 1920x1080 " + place + ", stop to idle").c_str(),
                Milliseconds(worst).c_str(), at.c_str());
  }
  for (const auto& [place, region] : explored) {
    const std::string name = hold_name(place);
    if (s(name) <= 0) continue;
    const auto ms = [&](const char* counter) {
      return Milliseconds(reporter.Counter(name, counter));
    };
    // late_share is a fraction, so 0.05 is printed as 5%.
    std::printf("  %-62s %.0f frames, %.0f%% over 17 ms\n",
                ("explore 1920x1080 " + place + ", middle button held 3 s").c_str(),
                reporter.Counter(name, "frames"), reporter.Counter(name, "late_share") * 100);
    // The two parts are reported under the same set of counter names: the helper below turns "p50"
    // and "interval" into p50_interval_s.
    for (const std::string part : {"interval", "work"}) {
      const auto at = [&](const std::string& counter) {
        return ms((counter + "_" + part + "_s").c_str());
      };
      std::printf("    %-60s %s median, %s p90, %s p95, %s p99, %s worst\n", part.c_str(),
                  at("p50").c_str(), at("p90").c_str(), at("p95").c_str(), at("p99").c_str(),
                  at("worst").c_str());
    }
  }
  for (const auto& [place, region] : pictured) {
    const std::string name = first_name(place);
    if (s(name) <= 0) continue;
    const auto ms = [&](const char* counter) {
      return Milliseconds(reporter.Counter(name, counter));
    };
    // The ratio sets the finished picture against a render process for the same view; below 1.00x
    // the explorer was the quicker of the two.
    std::printf("  %-62s first %s, coarse %s, finished %s; render %s (%.2fx)\n",
                ("explore 1920x1080 " + place + ", picture from nothing").c_str(),
                ms("first_s").c_str(), ms("coarse_s").c_str(), ms("finished_s").c_str(),
                ms("render_s").c_str(),
                reporter.Counter(name, "finished_s") / reporter.Counter(name, "render_s"));
  }
  if (s("Explore/at_rest/1s") > 0) {
    std::printf("  %-62s %6.1f ms\n", "explore at rest, CPU over 1 s",
                reporter.Counter("Explore/at_rest/1s", "cpu_s") * 1e3);
  }
  for (const auto& [name, what] :
       {std::pair{explore_peak, "headless"}, std::pair{window_peak, "in a window"}}) {
    // This limit is inclusive, unlike the 64 MiB ones above, which a peak must stay below.
    if (const double peak = reporter.Counter(name, "peak_MiB"); peak > 0) {
      std::printf("  %-62s %6.1f MiB (%s 256 MiB)\n",
                  ("explore peak memory " + std::string(what) + ", 3840x2160, " +
                   std::to_string(kExploreZooms) + " zooms in history")
                      .c_str(),
                  peak, peak <= 256 ? "within" : "NOT within");
    }
  }

  std::printf("\nIn process, best times of the runs above:\n");
  PrintRow("work", "reference loop", "Generate, " + many, "ratio", "Generate, 1 thread", "ratio");
  for (const auto& [name, region] : regions) {
    // The reference is the bare escape loop, while the Generate columns time the whole command up
    // to the held picture, so the ratios also carry the command's other work.
    const double reference = s("EscapeLoop/reference/" + name);
    const double all_cores = s(GenerateName(name, cores));
    const double one_thread = s(GenerateName(name, 1));
    PrintRow(name, Milliseconds(reference), Milliseconds(all_cores), Ratio(reference, all_cores),
             Milliseconds(one_thread), Ratio(reference, one_thread));
  }

  // Unlike the table above, this one is measured now, by starting processes, and a benchmark
  // filter does not leave it out.
  std::printf("\nWhole processes, medians of %d alternating rounds; wall time (CPU time):\n",
              kRounds);
  PrintRow("work", "plain reference", "Cardioid, " + many, "ratio", "--threads 1", "ratio");
  // TimeProcesses throws when hyperfine or a process fails, or when a written picture differs from
  // the first. The rows already printed stay, and the exit status of 1 tells a calling script that
  // the table is incomplete.
  try {
    for (const auto& [name, region] : regions) {
      // One call times the three programs together in alternating rounds, so a slow spell of the
      // machine falls on them alike rather than on one column.
      const ProcessTimes t = TimeProcesses(region, kRounds);
      PrintRow(name, WallAndCpu(t.reference), WallAndCpu(t.all_cores),
               Ratio(t.reference.wall, t.all_cores.wall), WallAndCpu(t.one_thread),
               Ratio(t.reference.wall, t.one_thread.wall));
      // Redirected output is buffered in blocks; without the flush a finished row would not show
      // until much later, and could appear after an error message on standard error.
      std::fflush(stdout);
    }
    // Start-up is timed for the program's own session alone, so the reference, ratio and
    // one-thread columns are left blank.
    PrintRow("start-up", "", WallAndCpu(TimeStartUp(kRounds)), "", "", "");
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "cardioid_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
