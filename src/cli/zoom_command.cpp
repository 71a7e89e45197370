#include "cli/zoom_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "cli/keyframe_file.h"
#include "cli/keyframe_limits.h"
#include "cli/video_output.h"
#include "cli/zoom_frames.h"
#include "cli/zoom_plan.h"
#include "deep/deep_render.h"
#include "deep/iteration_choice.h"
#include "deep/workers.h"
#include "fractal/column_pipeline.h"
#include "image/image_output.h"
#include "image/png_stream.h"
#include "platform/program_exit.h"
#include "rendering/progress_bar.h"
#include "rendering/render_setup.h"
#include "state/file_size.h"

namespace cardioid {

namespace {

const VerbSyntax kZoom{
    "usage: cardioid zoom CX,CY,HEIGHT | --from NAME|IMAGE.png [--start-height H]\n"
    "                [--size WxH] [--fps F] [--seconds S | --per-doubling S]\n"
    "                [--iterations N|auto|auto:MAX] [--map normal|rainbow|C0,...,C15]\n"
    "                [--palette NAME|FILE|help] [--density D] [--offset K] [--keyframes DIR]\n"
    "                [--jobs A:B] [--frames-only] [--exact-frames] [--threads N] [--quiet]\n"
    "                [--shade de|slope] [--light DEGREES[,STRENGTH]]\n"
    "                [-o FILE.mp4|FILE.webm|FILE.mkv|DIR]",
    {"--from", "--start-height", "--size", "--fps", "--seconds", "--per-doubling", "--iterations",
     "--map", "--palette", "--density", "--offset", "--keyframes", "--jobs", "--threads", "-o",
     "--shade", "--light"},
    {"--frames-only", "--exact-frames", "--quiet"}};

// The iterations of every keyframe unless told.
constexpr const char* kDefaultIterations = "1000";
constexpr int kMaxFps = 240;
constexpr double kMaxSeconds = 1e6;
constexpr int kMaxFrames = 100000000;

struct ZoomOptions {
  RenderRegion region;
  std::string start_height;
  PictureSize size{};
  int fps = 0;
  double seconds = 0;       // of the whole video
  uint32_t iterations = 0;  // the limit, or where chosen the most it may be
  bool automatic = false;
  Coloring coloring;
  // Where no density is given, one for the whole video is chosen.
  bool choose_density = false;
  std::optional<std::string> keyframes;
  std::optional<std::pair<int, int>> jobs;  // first and last keyframe
  bool frames_only = false;
  bool exact_frames = false;
  int threads = 0;
  bool quiet = false;
  std::string output;
  std::optional<Container> container;
};

std::optional<double> ParseSeconds(std::string_view text) {
  const auto value = ParseInRange(text, 0.0, kMaxSeconds);
  if (value && *value > 0) return value;
  return std::nullopt;
}

std::optional<std::pair<int, int>> ParseJobs(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto first = ParseInRange(text.substr(0, colon), 0, 1 << 30);
  const auto last = ParseInRange(text.substr(colon + 1), 0, 1 << 30);
  if (!first || !last || *first > *last) return std::nullopt;
  return std::pair{*first, *last};
}

// --shade and --light, as render takes them for its smooth colours.
template <class Option>
void ReadShade(const VerbArguments& parsed, Coloring& coloring, const Option& option) {
  const ShadeKind kind = option("--shade", "none", kShadeNeeds, ParseShadeKind);
  if (parsed.Value("--light") && kind != ShadeKind::Slope) {
    throw UsageError(kZoom, "--light needs --shade slope");
  }
  coloring.shade =
      kind == ShadeKind::Slope ? option("--light", "45", kLightNeeds, ParseLight) : Shade{kind};
}

ZoomOptions ReadOptions(const VerbArguments& parsed) {
  ZoomOptions o;
  AnswerPaletteHelp(parsed);
  o.region = RegionOfArguments(parsed, kZoom);
  const auto option = [&parsed, &o](const std::string& name, std::string_view fallback,
                                    std::string_view needs, auto parse) {
    return RegionOption(parsed, kZoom, o.region, name, fallback, needs, parse);
  };
  o.start_height =
      ParsedOption(parsed, kZoom, "--start-height", "4", "a number above 0",
                   [](std::string_view text) -> std::optional<std::string> {
                     try {
                       return deep::ParseExactRegion("0,0," + std::string(text)).height;
                     } catch (const deep::InputError&) {
                       return std::nullopt;
                     }
                   });
  const double doublings = ZoomPlan::Doublings(o.region.exact, o.start_height);
  if (!(doublings > 0)) {
    throw UsageError(
        kZoom, "the region's Height is not below the start Height " + Printable(o.start_height));
  }
  o.size = ParsedOption(
      parsed, kZoom, "--size", "1920x1080",
      "WxH, each an even number from 2 to " + std::to_string(kMaxSide / kKeyframeMargin),
      [](std::string_view text) -> std::optional<PictureSize> {
        const auto size = ParseSize(text);
        if (!size || size->width % 2 != 0 || size->height % 2 != 0 ||
            size->width > kMaxSide / kKeyframeMargin || size->height > kMaxSide / kKeyframeMargin) {
          return std::nullopt;
        }
        return size;
      });
  o.fps = ParsedOption(parsed, kZoom, "--fps", "60", "a whole number from 1 to 240",
                       [](std::string_view text) { return ParseInRange(text, 1, kMaxFps); });
  if (parsed.Value("--seconds") && parsed.Value("--per-doubling")) {
    throw UsageError(kZoom, "--seconds and --per-doubling cannot both be given");
  }
  const std::string_view seconds_needs = "a number of seconds above 0, up to 1000000";
  o.seconds = parsed.Value("--seconds")
                  ? ParsedOption(parsed, kZoom, "--seconds", "", seconds_needs, ParseSeconds)
                  : doublings * ParsedOption(parsed, kZoom, "--per-doubling", "1", seconds_needs,
                                             ParseSeconds);
  if (o.seconds * o.fps > kMaxFrames) {
    throw UsageError(kZoom,
                     "the video would have more than " + std::to_string(kMaxFrames) + " frames");
  }
  const IterationsOption iterations =
      option("--iterations", kDefaultIterations,
             "a whole number from 2 to 1000000000, auto or auto:MAX", ParseIterationsOption);
  o.iterations = iterations.value;
  o.automatic = iterations.automatic;
  o.coloring.smooth = true;
  ReadGradient(o.coloring, option);
  o.choose_density = !parsed.Value("--density") && !o.region.defaults.contains("--density");
  if (std::optional<Palette> palette = PaletteOption(parsed, kZoom, o.region)) {
    o.coloring.palette = *palette;
  }
  ReadShade(parsed, o.coloring, option);
  o.threads = ParsedOption(parsed, kZoom, "--threads", std::to_string(DefaultThreads()),
                           "a whole number from 1 to 9999", ParseThreads);
  o.keyframes = parsed.Value("--keyframes");
  if (o.keyframes && o.keyframes->empty()) throw UsageError(kZoom, "--keyframes needs a directory");
  if (parsed.Value("--jobs")) {
    if (!o.keyframes) throw UsageError(kZoom, "--jobs needs --keyframes DIR");
    o.jobs = ParsedOption(parsed, kZoom, "--jobs", "", "A:B, keyframes A to B, A <= B", ParseJobs);
  }
  o.frames_only = parsed.Flag("--frames-only");
  o.exact_frames = parsed.Flag("--exact-frames");
  if (o.exact_frames && o.keyframes) {
    throw UsageError(kZoom, "--exact-frames renders every frame itself, from no --keyframes");
  }
  o.quiet = parsed.Flag("--quiet");
  o.output = parsed.Value("-o").value_or(o.frames_only ? "frames" : "zoom.mp4");
  if (o.output.empty()) throw UsageError(kZoom, "-o needs a file or directory name");
  if (!o.frames_only && !o.jobs) {
    o.container = ContainerOf(o.output);
    if (!o.container) {
      throw UsageError(kZoom, "-o needs a name ending in .mp4, .webm or .mkv, or --frames-only: '" +
                                  Printable(o.output) + "'");
    }
  }
  return o;
}

// A progress bar on standard error in `bar`, where that is a terminal and
// not --quiet.
void StartBar(std::optional<ProgressBar>& bar, const ZoomOptions& o, int rows, int width,
              const std::string& what) {
  if (o.quiet || !isatty(STDERR_FILENO)) return;
  bar.emplace(rows, width);
  bar->Note(what);
}

// The pixels of the view with their shapes (distances, and for slope
// directions) into `keyframe`.
void CountShapes(const deep::CheckedPicture& checked, const ZoomOptions& o, Keyframe& keyframe,
                 std::optional<ProgressBar>& bar) {
  const bool slope = o.coloring.shade.kind == ShadeKind::Slope;
  keyframe.distances.reserve(keyframe.pixels.capacity());
  if (slope) keyframe.directions.reserve(keyframe.pixels.capacity());
  deep::CountShapedRows(
      checked.picture, 0, keyframe.view.height, o.threads,
      [&](std::span<const deep::ShapedCount> row) {
        for (const deep::ShapedCount& p : row) {
          keyframe.pixels.push_back(p);
          keyframe.distances.push_back(p.distance);
          if (slope) keyframe.directions.push_back(p.direction);
        }
      },
      [&bar](long long done) {
        if (bar) bar->Update(done);
      });
}

// Each pixel of a keyframe with its shape.
std::vector<deep::ShapedCount> ShapedPixels(const Keyframe& keyframe) {
  std::vector<deep::ShapedCount> shaped(keyframe.pixels.size());
  for (std::size_t k = 0; k < shaped.size(); ++k) {
    static_cast<deep::PixelCount&>(shaped[k]) = keyframe.pixels[k];
    shaped[k].distance = keyframe.distances[k];
    if (!keyframe.directions.empty()) shaped[k].direction = keyframe.directions[k];
  }
  return shaped;
}

// A view counted as render counts it: the checked picture, every row, and
// what made it; `what` names it in the progress and in a warning.
struct Counted {
  Keyframe picture;
  ExactFacts facts;
};

Counted CountView(const deep::DeepView& view, const std::string& what, const ZoomOptions& o,
                  std::optional<deep::DeepPicture> loaded = std::nullopt) {
  std::optional<ProgressBar> bar;
  StartBar(bar, o, view.height, view.width, what);
  const deep::DeepProgress progress{[&bar, &view](uint64_t done) {
                                      if (bar) bar->Orbit(done, view.iterations);
                                    },
                                    [](int, int) {}};
  const deep::CheckedPicture checked =
      deep::MakeCheckedPicture(view, std::nullopt, o.threads, std::move(loaded), progress);
  const deep::Verification& v = checked.verification;
  if (v.agreed != v.checked) {
    std::fprintf(stderr,
                 "cardioid: %s: %d of %d pixels checked differ from the plain loop at %ld bits\n",
                 what.c_str(), v.checked - v.agreed, v.checked, static_cast<long>(v.bits));
  }
  Counted counted{{view, {}}, FactsOf(checked)};
  std::vector<deep::PixelCount>& pixels = counted.picture.pixels;
  pixels.reserve(static_cast<std::size_t>(view.width) * view.height);
  if (o.coloring.shade.kind != ShadeKind::None) {
    CountShapes(checked, o, counted.picture, bar);
    return counted;
  }
  deep::CountRows(
      checked.picture, 0, view.height, o.threads,
      [&pixels](std::span<const deep::PixelCount> row) {
        pixels.insert(pixels.end(), row.begin(), row.end());
      },
      [&bar](long long done) {
        if (bar) bar->Update(done);
      });
  return counted;
}

// The limits of views 0 to n - 1 of a zoom, each chosen by render's rule
// for `region(k)` at width x height, then lowered to the least of those
// after it: limits that never fall along the zoom, the deepest view's its
// own, as render would choose it.
template <class Region>
KeyframeLimits ChosenLimits(const ZoomOptions& o, int n, int width, int height,
                            const Region& region, const std::string& what) {
  std::optional<ProgressBar> bar;
  StartBar(bar, o, n, 1, "choosing the iterations of the " + what);
  KeyframeLimits chosen;
  std::vector<uint32_t>& limits = chosen.limits;
  std::vector<char> beyond;
  for (int k = 0; k < n; ++k) {
    const deep::IterationChoice choice =
        deep::ChooseIterations(region(k), width, height, o.iterations, o.threads, [](uint32_t) {});
    limits.push_back(choice.iterations);
    beyond.push_back(choice.finding == deep::IterationChoice::Finding::Beyond);
    if (bar) bar->Update(k + 1);
  }
  bar.reset();
  for (int k = n - 2; k >= 0; --k) limits[k] = std::min(limits[k], limits[k + 1]);
  for (int k = 0; k < n; ++k) {
    if (beyond[k] && limits[k] == o.iterations) {
      chosen.beyond = k;
      break;
    }
  }
  return chosen;
}

// Where the most allowed binds, one line on standard error says so.
std::vector<uint32_t> WarnedLimits(const ZoomOptions& o, KeyframeLimits chosen,
                                   const std::string& what) {
  if (chosen.beyond) {
    std::fprintf(stderr,
                 "cardioid: the %s from %d on need more than %u iterations; rendered with %u "
                 "(raise the most with --iterations auto:MAX)\n",
                 what.c_str(), *chosen.beyond, o.iterations, o.iterations);
  }
  return std::move(chosen.limits);
}

// The views of a zoom and how to make their pictures.
class Zoom {
 public:
  explicit Zoom(const ZoomOptions& o)
      : o_(o), plan_(o.region.exact, o.start_height, FrameCount(o)) {
    if (o.automatic && !o.exact_frames) limits_ = WarnedLimits(o, KeyframeLimitsOf(), "keyframes");
  }

  int Keyframes() const { return plan_.Keyframes(); }

  // The keyframes not yet in --keyframes DIR, among those of `first` to `last`.
  std::vector<int> Missing(int first, int last) const {
    std::vector<int> missing;
    for (int k = first; k <= last; ++k) {
      if (!FileExists(KeyframePath(k))) missing.push_back(k);
    }
    return missing;
  }

  // Renders keyframe k into --keyframes DIR.
  void Store(int k) { SaveKeyframe(KeyframePath(k), Rendered(k)); }

  // Keyframe k: the one the density was chosen from, or from --keyframes
  // DIR where it is there, else rendered (and kept there, where a directory
  // is given).
  Keyframe At(int k) {
    if (const auto held = held_.find(k); held != held_.end()) {
      Keyframe keyframe = std::move(held->second);
      held_.erase(held);
      return keyframe;
    }
    if (o_.keyframes) {
      if (std::optional<Keyframe> loaded =
              LoadKeyframe(KeyframePath(k), ViewOf(k), o_.coloring.shade.kind)) {
        return std::move(*loaded);
      }
    }
    Keyframe keyframe = Rendered(k);
    if (o_.keyframes) SaveKeyframe(KeyframePath(k), keyframe);
    return keyframe;
  }

  // The smooth colours' density of the whole video, by render's rule from
  // the deepest views: the last two keyframes, their neighbours a frame
  // pixel apart as at their frames, or the last frame where every frame is
  // rendered.
  double Density() {
    std::vector<std::pair<double, double>> pairs;
    if (o_.exact_frames) {
      const int t = plan_.Frames() - 1;
      const deep::DeepView view{plan_.FrameRegion(t), o_.size.width, o_.size.height,
                                ExactFrameLimits().back()};
      const deep::DeepProgress quiet{[](uint64_t) {}, [](int, int) {}};
      pairs = NeighbourCounts(
          deep::MakeCheckedPicture(view, std::nullopt, o_.threads, std::nullopt, quiet).picture,
          o_.threads);
    } else {
      // Held for the last frames, which are made from them: rendered, where
      // there is no directory, once.
      for (const int k : {Keyframes() - 2, Keyframes() - 1}) {
        const Keyframe& key = held_.emplace(k, At(k)).first->second;
        const auto counts =
            NeighbourCounts(key.view.width, key.view.height, key.view.iterations, kKeyframeMargin,
                            o_.threads, [&key](int i, int j) {
                              return key.pixels[static_cast<std::size_t>(j) * key.view.width + i];
                            });
        pairs.insert(pairs.end(), counts.begin(), counts.end());
      }
    }
    return ChosenDensity(pairs);
  }

  // What takes the frames: `start` each frame's iteration limit before its
  // rows, `rows` each band of its rows as they are made (its first row and
  // its pixels, on the thread that made them), or `shaped_rows` with their
  // shapes where the video is shaded, `done` the frame's number and for an
  // exact frame what made it, once every row is made.
  struct FrameSink {
    std::function<void(uint32_t)> start;
    std::function<void(int, std::span<const deep::PixelCount>)> rows;
    std::function<void(int, std::span<const deep::ShapedCount>)> shaped_rows;
    std::function<void(int, const std::optional<ExactFacts>&)> done;
  };

  // Every frame in order.
  void MakeFrames(const FrameSink& frame) {
    if (o_.exact_frames) return MakeExactFrames(frame);
    const bool shaded = o_.coloring.shade.kind != ShadeKind::None;
    std::optional<FrameSource> shallow;
    std::optional<FrameSource> deep;
    std::optional<ShapeSource> shallow_shapes;
    std::optional<ShapeSource> deep_shapes;
    int held = -1;
    for (int t = 0; t < plan_.Frames(); ++t) {
      const int k = plan_.ShallowerKeyframe(t);
      if (k != held) {
        if (k == held + 1 && deep) {
          shallow = std::move(deep);
          shallow_shapes = std::move(deep_shapes);
        } else {
          const Keyframe key = At(k);
          shallow.emplace(key);
          if (shaded) shallow_shapes.emplace(key);
        }
        const Keyframe key = At(k + 1);
        deep.emplace(key);
        if (shaded) deep_shapes.emplace(key);
        held = k;
      }
      const double fraction = plan_.FrameDepth(t) - k;
      frame.start(FrameIterations(*shallow, *deep, fraction));
      if (shaded) {
        MakeShapedFrame(*shallow, *deep, *shallow_shapes, *deep_shapes, fraction, o_.size.width,
                        o_.size.height, o_.threads, frame.shaped_rows);
      } else {
        MakeFrame(*shallow, *deep, fraction, o_.size.width, o_.size.height, o_.threads, frame.rows);
      }
      frame.done(t, std::nullopt);
    }
  }

  const ZoomPlan& Plan() const { return plan_; }

 private:
  static int FrameCount(const ZoomOptions& o) {
    return std::max(2, static_cast<int>(std::lround(o.seconds * o.fps)));
  }

  // The keyframes' automatic limits: read from --keyframes DIR where they
  // are there, else chosen (and kept there, where a directory is given), so
  // that a resumed run or a job chooses none of them again. The choice is
  // deterministic, so jobs that race to keep them write the same file.
  KeyframeLimits KeyframeLimitsOf() const {
    // The start Height as the first keyframe's file names it, however it was
    // spelt.
    const LimitsInputs inputs{o_.region.exact, plan_.KeyframeRegion(0).height,
                              o_.size.width * kKeyframeMargin, o_.size.height * kKeyframeMargin,
                              o_.iterations};
    const std::optional<std::string> path =
        o_.keyframes ? std::optional(*o_.keyframes + "/limits.txt") : std::nullopt;
    if (path) {
      if (std::optional<KeyframeLimits> loaded = LoadKeyframeLimits(*path, inputs, Keyframes())) {
        return std::move(*loaded);
      }
    }
    KeyframeLimits chosen = ChosenLimits(
        o_, Keyframes(), inputs.width, inputs.height,
        [this](int k) { return plan_.KeyframeRegion(k); }, "keyframes");
    if (path) SaveKeyframeLimits(*path, inputs, chosen);
    return chosen;
  }

  // Keyframe k's iteration limit: chosen for it, or one for the whole video.
  uint32_t IterationsOf(int k) const { return limits_.empty() ? o_.iterations : limits_[k]; }

  // The limits of the frames where each is rendered: chosen as the
  // keyframes' are, or one for the whole video.
  const std::vector<uint32_t>& ExactFrameLimits() {
    if (limits_.empty()) {
      limits_ = o_.automatic
                    ? WarnedLimits(o_,
                                   ChosenLimits(
                                       o_, plan_.Frames(), o_.size.width, o_.size.height,
                                       [this](int t) { return plan_.FrameRegion(t); }, "frames"),
                                   "frames")
                    : std::vector<uint32_t>(plan_.Frames(), o_.iterations);
    }
    return limits_;
  }

  // Every frame rendered as render renders its view.
  void MakeExactFrames(const FrameSink& frame) {
    for (int t = 0; t < plan_.Frames(); ++t) {
      const deep::DeepView view{plan_.FrameRegion(t), o_.size.width, o_.size.height,
                                ExactFrameLimits()[t]};
      const Counted counted = CountView(
          view, "frame " + std::to_string(t) + " of 0-" + std::to_string(plan_.Frames() - 1), o_);
      frame.start(view.iterations);
      const auto width = static_cast<std::size_t>(view.width);
      if (o_.coloring.shade.kind != ShadeKind::None) {
        const std::vector<deep::ShapedCount> shaped = ShapedPixels(counted.picture);
        const std::span<const deep::ShapedCount> pixels = shaped;
        deep::RunTasks(
            view.height, o_.threads,
            [&](int j) { frame.shaped_rows(j, pixels.subspan(j * width, width)); }, [](int) {});
      } else {
        const std::span<const deep::PixelCount> pixels = counted.picture.pixels;
        deep::RunTasks(
            view.height, o_.threads,
            [&](int j) { frame.rows(j, pixels.subspan(j * width, width)); }, [](int) {});
      }
      frame.done(t, counted.facts);
    }
  }

  deep::DeepView ViewOf(int k) const {
    return {plan_.KeyframeRegion(k), o_.size.width * kKeyframeMargin,
            o_.size.height * kKeyframeMargin, IterationsOf(k)};
  }

  std::string KeyframePath(int k) const {
    char name[32];
    std::snprintf(name, sizeof name, "/keyframe-%05d.ckf", k);
    return *o_.keyframes + name;
  }

  // Keyframe k counted from the orbit shared by every keyframe where it
  // serves (a keyframe of a number type other than the deepest one's makes
  // its own): counts as render's of the view, the orbit computed once.
  Keyframe Rendered(int k) {
    const deep::DeepView view = ViewOf(k);
    return CountView(view,
                     "keyframe " + std::to_string(k) + " of 0-" + std::to_string(Keyframes() - 1),
                     o_, deep::DeepPicture::Sharing(view, Shared()))
        .picture;
  }

  // The deepest keyframe's reference orbit at its first precision, which
  // the shallower ones' orbits begin as: read from --keyframes DIR where it
  // is there, else computed (and kept there, where a directory is given).
  const deep::DeepPicture& Shared() {
    if (shared_) return *shared_;
    const deep::DeepView view = ViewOf(Keyframes() - 1);
    const std::optional<std::string> path =
        o_.keyframes ? std::optional(*o_.keyframes + "/reference.orbit") : std::nullopt;
    if (path && FileExists(*path)) return shared_.emplace(LoadedReference(*path, view));
    std::optional<ProgressBar> bar;
    StartBar(bar, o_, 1, 1, "the reference orbit");
    shared_.emplace(view, deep::StartingBits(view), deep::StartingKind(view),
                    [&bar, &view](uint64_t done) {
                      if (bar) bar->Orbit(done, view.iterations);
                    });
    if (path) {
      const std::vector<uint8_t> bytes = shared_->Save();
      ReplacementFile file(ReplacementFile::HostPath{*path});
      file.Write(bytes.data(), bytes.size());
      file.Commit();
    }
    return *shared_;
  }

  const ZoomOptions& o_;
  ZoomPlan plan_;
  std::vector<uint32_t> limits_;  // chosen for each keyframe (or frame), where they are
  std::optional<deep::DeepPicture> shared_;
  std::map<int, Keyframe> held_;  // keyframes made before the frames need them
};

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) FatalFileError("make", path, errno);
}

// "3, 7-9"
std::string RangesText(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text.append(", ");
    text.append(std::to_string(numbers[i]));
    if (j > i) text.append("-").append(std::to_string(numbers[j]));
    i = j + 1;
  }
  return text;
}

void WriteFramePng(const ZoomOptions& o, const Coloring& coloring, const ZoomPlan& plan, int t,
                   uint32_t iterations, const std::vector<uint8_t>& rgb,
                   const std::optional<ExactFacts>& facts) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05d.png", t);
  auto [region, why] = RegionOfText(plan.FrameRegion(t).Text());
  ImageOutput output(o.output + name);
  PngStream png(
      o.size.width, o.size.height, RenderTexts(*region, iterations, coloring, facts),
      [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
      output.Name(), PngPixels::Rgb);
  const std::size_t row = static_cast<std::size_t>(o.size.width) * 3;
  for (int j = 0; j < o.size.height; ++j) png.WriteRow(std::span(rgb).subspan(j * row, row));
  png.Finish();
  output.Commit();
}

std::vector<std::pair<std::string, std::string>> VideoTags(const ZoomOptions& o) {
  return {{"title", "Cardioid zoom to " + o.region.exact.Text()},
          {"comment", "cardioid " CARDIOID_VERSION " zoom " + o.region.exact.Text() +
                          " from Height " + o.start_height}};
}

// The video's encoder, from its module; a module that cannot be loaded ends
// the run as a file error would.
std::unique_ptr<VideoSink> OpenVideo(const ZoomOptions& o, const VideoLoader& load) {
  const auto module = load();
  if (const auto* why = std::get_if<std::string>(&module)) {
    throw ProgramExit{1, "cardioid: cannot encode " + o.output + ": " + *why};
  }
  return std::get<const VideoModule*>(module)->open(
      {o.output, *o.container, o.size.width, o.size.height, o.fps, VideoTags(o)});
}

}  // namespace

void ZoomCommand(std::span<const std::string> args, const VideoLoader& load) {
  const VerbArguments parsed = ParseVerbArguments(args, kZoom);
  const ZoomOptions o = ReadOptions(parsed);
  // Made first, as the keyframes' automatic limits are kept there.
  if (o.keyframes) MakeDirectory(*o.keyframes);
  Zoom zoom(o);
  const int last = zoom.Keyframes() - 1;
  if (o.keyframes) {
    const int first = o.jobs ? o.jobs->first : 0;
    const int end = o.jobs ? std::min(o.jobs->second, last) : last;
    const std::vector<int> missing = zoom.Missing(first, end);
    if (!o.jobs && !o.quiet && !missing.empty() &&
        missing.size() != static_cast<std::size_t>(last + 1)) {
      std::fprintf(stderr, "cardioid: keyframes %s of 0-%d are not in %s yet; rendering them\n",
                   RangesText(missing).c_str(), last, o.keyframes->c_str());
    }
    for (const int k : missing) zoom.Store(k);
    if (o.jobs) return;
  }

  Coloring coloring = o.coloring;
  if (o.choose_density) coloring.density = zoom.Density();
  std::unique_ptr<VideoSink> video;
  if (o.frames_only) {
    MakeDirectory(o.output);
  } else {
    video = OpenVideo(o, load);
  }
  std::optional<ProgressBar> bar;
  if (!o.exact_frames)
    StartBar(bar, o, zoom.Plan().Frames() * o.size.height, o.size.width, "frames");
  // Each band of a frame's rows coloured on the thread that made it.
  std::vector<uint8_t> rgb(static_cast<std::size_t>(o.size.width) * o.size.height * 3);
  std::optional<RowColors> colors;
  uint32_t limit = 0;
  // Counts alone, or with their shapes.
  const auto color = [&](int first, auto rows) {
    std::vector<uint8_t> line;
    line.reserve(rows.size() * 3);
    colors->Color(rows, line);
    std::copy(line.begin(), line.end(), rgb.begin() + static_cast<long>(first) * o.size.width * 3);
  };
  zoom.MakeFrames({[&](uint32_t frame_limit) {
                     if (!colors || limit != frame_limit)
                       colors.emplace(coloring, frame_limit, false);
                     limit = frame_limit;
                   },
                   color, color,
                   [&](int t, const std::optional<ExactFacts>& facts) {
                     if (video) {
                       video->Frame(rgb);
                     } else {
                       WriteFramePng(o, coloring, zoom.Plan(), t, limit, rgb, facts);
                     }
                     if (bar) {
                       bar->Update(static_cast<long long>(t + 1) * o.size.height * o.size.width);
                     }
                   }});
  if (video) video->Finish();
}

}  // namespace cardioid
