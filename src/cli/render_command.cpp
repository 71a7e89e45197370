#include "cli/render_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "deep/deep_render.h"
#include "deep/iteration_choice.h"
#include "fractal/column_pipeline.h"
#include "image/exr_stream.h"
#include "image/image_output.h"
#include "image/npy_stream.h"
#include "image/png_metadata.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "rendering/band_render.h"
#include "rendering/progress_bar.h"
#include "rendering/render_setup.h"
#include "state/file_size.h"
#include "state/parameter_file.h"

namespace cardioid {

namespace {

const VerbSyntax kRender{
    "usage: cardioid render CX,CY,HEIGHT | --from NAME|IMAGE.png [--size WxH]\n"
    "                [--iterations N|auto|auto:MAX] [--arithmetic pc|exact] [--verify K[:keep]]\n"
    "                [--method cutoff|modular|smooth] [--map normal|rainbow|C0,...,C15]\n"
    "                [--palette NAME|FILE|help] [--density D] [--offset K] [--threads N]\n"
    "                [--rows A:B] [--reference FILE] [--quiet] [-o FILE.png|FILE.npy|FILE.exr|-]\n"
    "                [--depth 8|16] [--channels count,smooth,de] [--samples 1|4|9|16]\n"
    "                [--shade de|slope] [--light DEGREES[,STRENGTH]]",
    {"--from", "--size", "--iterations", "--arithmetic", "--verify", "--method", "--map",
     "--palette", "--density", "--offset", "--threads", "--rows", "--reference", "-o", "--channels",
     "--depth", "--samples", "--shade", "--light"},
    {"--quiet"}};

// The refusal text of --verify spells this number out, so the two must change together.
constexpr int kMaxVerify = 100000;

// --verify K or K:keep: the pixels checked (without the option, as many as
// the check's budget takes), and whether a picture whose check still differs
// after the retries is written all the same.
struct VerifyOption {
  std::optional<int> pixels;
  bool keep = false;
};

std::optional<VerifyOption> ParseVerify(std::string_view text) {
  constexpr std::string_view kKeep = ":keep";
  const bool keep = text.ends_with(kKeep);
  if (keep) text.remove_suffix(kKeep.size());
  const std::optional<int> pixels = ParseInRange(text, 0, kMaxVerify);
  if (!pixels) return std::nullopt;
  return VerifyOption{*pixels, keep};
}

// The options of a render, read and checked.
struct RenderOptions {
  RenderRegion region;
  PictureSize size{};
  RowRange rows{};
  uint32_t iterations = 0;
  // The most iterations where the limit is chosen from the view.
  std::optional<uint32_t> automatic;
  // Where no density is given, the smooth colours' is chosen from the counts.
  bool choose_density = false;
  bool exact = false;
  VerifyOption verify;
  Coloring coloring;
  int threads = 0;
  std::optional<std::string> reference;
  std::string output;
  bool npy = false;
  bool exr = false;
  bool depth16 = false;
  int grid = 1;  // --samples K: a grid of grid x grid sub-pixels a pixel

  // What is counted: the picture's pixels, or each one's sub-pixels.
  PictureSize Counted() const { return {size.width * grid, size.height * grid}; }
  RowRange CountedRows() const { return {rows.first * grid, rows.end * grid}; }
  std::vector<NpyChannel> channels{NpyChannel::Count};
  // Whether the pixels' distance estimates are made: for a shade or a channel.
  bool Shaped() const {
    return coloring.shade.kind != ShadeKind::None ||
           std::find(channels.begin(), channels.end(), NpyChannel::Distance) != channels.end();
  }
};

// --channels: what a NumPy file or OpenEXR image holds of each pixel.
std::vector<NpyChannel> ReadChannels(const VerbArguments& parsed) {
  const std::optional<std::string> text = parsed.Value("--channels");
  if (!text) return {NpyChannel::Count};
  std::vector<NpyChannel> channels = ParseNpyChannels(*text);
  if (channels.empty()) {
    throw UsageError(kRender,
                     "--channels needs count, smooth or de, each once, joined by commas: '" +
                         Printable(*text) + "'");
  }
  return channels;
}

bool HasSmooth(const std::vector<NpyChannel>& channels) {
  return std::find(channels.begin(), channels.end(), NpyChannel::Smooth) != channels.end();
}

bool HasDistance(const std::vector<NpyChannel>& channels) {
  return std::find(channels.begin(), channels.end(), NpyChannel::Distance) != channels.end();
}

// --shade and --light, which light smooth colours in a PNG: a shade a PNG
// holds gives way to counts or a method without smooth colours; one given
// is refused with them.
template <class Option>
void ReadShade(const VerbArguments& parsed, RenderOptions& o, const Option& option) {
  const ShadeKind kind = option("--shade", "none", kShadeNeeds, ParseShadeKind);
  const bool lit = kind != ShadeKind::None && o.coloring.smooth && !o.npy && !o.exr;
  if (parsed.Value("--shade") && kind != ShadeKind::None && !lit) {
    if (!o.coloring.smooth) {
      throw UsageError(kRender, "--shade lights smooth colours: it needs --method smooth");
    }
    throw UsageError(kRender, "--shade needs -o FILE.png");
  }
  if (parsed.Value("--light") && !(lit && kind == ShadeKind::Slope)) {
    throw UsageError(kRender, "--light needs --shade slope");
  }
  if (!lit) return;
  o.coloring.shade =
      kind == ShadeKind::Slope ? option("--light", "45", kLightNeeds, ParseLight) : Shade{kind};
}

RenderOptions ReadOptions(const VerbArguments& parsed) {
  RenderOptions o;
  AnswerPaletteHelp(parsed);
  o.region = RegionOfArguments(parsed, kRender);
  // A strip's rows belong to its whole picture's size, not to another.
  if (parsed.Value("--size")) o.region.defaults.erase("--rows");
  // The reference a PNG's picture was counted about is its view's: another
  // size, limit or sampling is another view, counted about its own.
  if (parsed.Value("--size") || parsed.Value("--iterations") || parsed.Value("--samples")) {
    o.region.reference.reset();
  }
  const auto option = [&parsed, &o](const std::string& name, std::string_view fallback,
                                    std::string_view needs, auto parse) {
    return RegionOption(parsed, kRender, o.region, name, fallback, needs, parse);
  };
  o.size = option("--size", "1920x1440",
                  "WxH, each a whole number from 1 to " + std::to_string(kMaxPosterSide),
                  ParsePosterSize);
  o.threads = ParsedOption(parsed, kRender, "--threads", std::to_string(DefaultThreads()),
                           "a whole number from 1 to 9999", ParseThreads);
  o.rows = option("--rows", "0:" + std::to_string(o.size.height),
                  "A:B, rows A to B-1 of the " + std::to_string(o.size.height) + " rows",
                  [&o](std::string_view text) { return ParseRows(text, o.size.height); });
  // A region the PC's doubles cannot tell apart at this size chooses its
  // limit, unless the PC's arithmetic is asked for.
  const bool pc_asked = parsed.Value("--arithmetic") == "pc";
  const bool needs_exact = !PcArithmeticApplies(o.region.values, o.size, 255, false);
  const IterationsOption iterations =
      option("--iterations", needs_exact && !pc_asked ? "auto" : "255",
             "a whole number from 2 to 1000000000, auto or auto:MAX", ParseIterationsOption);
  o.iterations = iterations.value;
  if (iterations.automatic) o.automatic = iterations.value;
  const std::optional<Palette> palette = PaletteOption(parsed, kRender, o.region);
  const std::string method =
      option("--method", o.automatic || o.iterations > 255 || palette ? "smooth" : "cutoff",
             "cutoff, modular or smooth", [](std::string_view text) -> std::optional<std::string> {
               if (text == "smooth" || ParseMethod(text)) return std::string(text);
               return std::nullopt;
             });
  o.coloring.smooth = method == "smooth";
  if (!o.coloring.smooth) o.coloring.method = *ParseMethod(method);
  // A palette a PNG holds gives way to a method without smooth colours.
  if (palette && o.coloring.smooth) o.coloring.palette = *palette;
  if (parsed.Value("--palette") && !o.coloring.smooth) {
    throw UsageError(kRender, "--palette colours smooth counts: it needs --method smooth");
  }
  o.choose_density = !parsed.Value("--density") && !o.region.defaults.contains("--density");
  ReadGradient(o.coloring, option);
  if (parsed.Value("--verify")) {
    o.verify = ParsedOption(parsed, kRender, "--verify", "",
                            "K or K:keep, K a whole number from 0 to 100000", ParseVerify);
  }
  o.reference = parsed.Value("--reference");
  if (o.reference && o.reference->empty())
    throw UsageError(kRender, "--reference needs a file name");

  o.channels = ReadChannels(parsed);
  const std::optional<std::string> from = parsed.Value("--from");
  const bool from_work_file = from && !EndsWith(*from, ".png");
  constexpr std::string_view kTypes[] = {"png", "npy", "exr"};
  o.output = OutputName(parsed, kRender, from_work_file ? *from + ".png" : "render.png", kTypes);
  o.npy = EndsWith(o.output, ".npy");
  o.exr = EndsWith(o.output, ".exr");
  o.grid =
      option("--samples", "1", "1, 4, 9 or 16", [](std::string_view text) -> std::optional<int> {
        for (const int grid : {1, 2, 3, 4}) {
          if (text == std::to_string(grid * grid)) return grid;
        }
        return std::nullopt;
      });
  // Counts are the pixels' own, however their colours are sampled.
  if (o.npy || o.exr) o.grid = 1;
  ReadShade(parsed, o, option);
  const bool smooth_counts = o.coloring.smooth || HasSmooth(o.channels) || HasDistance(o.channels);
  const bool pc_applies = !o.automatic && PcArithmeticApplies(o.region.values, o.Counted(),
                                                              o.iterations, smooth_counts);
  const std::string arithmetic =
      option("--arithmetic", pc_applies && !o.reference ? "pc" : "exact", "pc or exact",
             [](std::string_view text) -> std::optional<std::string> {
               if (text == "pc" || text == "exact") return std::string(text);
               return std::nullopt;
             });
  o.exact = arithmetic == "exact";
  if (!o.exact && (o.automatic || o.iterations != 255)) {
    throw UsageError(kRender, "--arithmetic pc counts to 255 only; --iterations needs exact");
  }
  if (!o.exact && o.coloring.smooth) {
    throw UsageError(kRender, "--method smooth needs --arithmetic exact");
  }
  if (!o.exact && o.reference) throw UsageError(kRender, "--reference needs --arithmetic exact");
  if (!o.exact && HasSmooth(o.channels)) {
    throw UsageError(kRender, "--channels smooth needs --arithmetic exact");
  }
  if (!o.exact && HasDistance(o.channels)) {
    throw UsageError(kRender, "--channels de needs --arithmetic exact");
  }

  if (parsed.Value("--channels") && !o.npy && !o.exr) {
    throw UsageError(kRender, "--channels needs -o FILE.npy or FILE.exr");
  }
  o.depth16 = option("--depth", "8", "8 or 16", [](std::string_view text) -> std::optional<bool> {
    if (text == "8" || text == "16") return text == "16";
    return std::nullopt;
  });
  // A depth a PNG holds gives way to counts or a method without smooth
  // colours; one given is refused with them.
  if (o.depth16 && (o.npy || o.exr || !o.coloring.smooth)) {
    if (parsed.Value("--depth") && !o.coloring.smooth) {
      throw UsageError(kRender, "--depth 16 needs the smooth colours of --method smooth");
    }
    if (parsed.Value("--depth")) throw UsageError(kRender, "--depth 16 needs -o FILE.png");
    o.depth16 = false;
  }
  if (o.depth16 && o.grid > 1) throw UsageError(kRender, "--samples needs --depth 8");
  return o;
}

// The reference of an exact render: read from --reference FILE where it
// exists, else made (and written there, when given) and checked. A check
// that still differs after the retries ends the render with nothing
// written, unless --verify K:keep asks for the picture all the same.
deep::CheckedPicture CheckedPictureOf(const RenderOptions& o, std::optional<ProgressBar>& bar) {
  const deep::DeepView view{o.region.exact, o.Counted().width, o.Counted().height, o.iterations};
  std::optional<deep::DeepPicture> loaded;
  if (o.reference && FileExists(*o.reference)) loaded = LoadedReference(*o.reference, view);
  const bool made = !loaded;
  const std::function<void(uint64_t)> orbit_progress = [&bar, &o](uint64_t done) {
    if (bar) bar->Orbit(done, o.iterations);
  };
  // A PNG counted about an earlier view's reference is made again about it,
  // so that its smooth counts are the same to the last bit; an orbit file
  // asked for is the view's own.
  if (!o.reference && o.region.reference) {
    try {
      loaded.emplace(view, *o.region.reference, orbit_progress);
    } catch (const deep::InputError& error) {
      FatalFileError("read", o.region.image, error.what());
    }
  }
  const deep::DeepProgress progress{
      orbit_progress, [&bar](int done, int all) {
        if (bar) {
          bar->Stage("checking pixels with a plain MPFR loop: " + std::to_string(done) + "/" +
                     std::to_string(all));
        }
      }};
  deep::CheckedPicture checked =
      deep::MakeCheckedPicture(view, o.verify.pixels, o.threads, std::move(loaded), progress);
  const deep::Verification& v = checked.verification;
  if (!v.Agrees()) {
    if (!o.verify.keep) {
      throw ProgramExit{1, "cardioid: not written: after raising the precision, " + v.Difference() +
                               " (--verify " + std::to_string(o.verify.pixels.value_or(v.checked)) +
                               ":keep writes it all the same)"};
    }
    std::fprintf(stderr, "cardioid: %s\n", v.Difference().c_str());
  }
  if (o.reference && made) {
    const std::vector<uint8_t> bytes = checked.picture.Save();
    ImageOutput file(*o.reference);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
  }
  return checked;
}

std::vector<PngText> RenderTexts(const RenderOptions& o,
                                 const std::optional<deep::CheckedPicture>& checked) {
  std::optional<ExactFacts> exact;
  if (checked) exact = FactsOf(*checked);
  std::vector<PngText> texts = RenderTexts(o.region, o.iterations, o.coloring, exact);
  // A chosen limit is written even where it is 255, which reading the PNG
  // back would otherwise leave to the region's default.
  if (o.automatic && o.iterations == 255) texts.push_back({kIterationsKeyword, "255"});
  // A strip says where it belongs, for join; the whole picture needs not.
  if (o.rows.first != 0 || o.rows.end != o.size.height) {
    texts.push_back({kRowsKeyword, RowsText(o.rows, o.size.height)});
  }
  if (o.depth16) texts.push_back({kDepthKeyword, "16"});
  if (o.grid > 1) texts.push_back({kSamplesKeyword, std::to_string(o.grid * o.grid)});
  return texts;
}

// The iteration limit chosen from the view, the probes' stages on the bar.
deep::IterationChoice ChosenIterations(const RenderOptions& o, std::optional<ProgressBar>& bar) {
  return deep::ChooseIterations(
      o.region.exact, o.size.width, o.size.height, *o.automatic, o.threads, [&bar](uint32_t limit) {
        if (bar) bar->Stage("choosing the iterations: probing with " + std::to_string(limit));
      });
}

// What a limit chosen from the view could not show: one line on standard
// error.
void SayWhatTheChoiceFound(const deep::IterationChoice& choice, const RenderOptions& o) {
  using Finding = deep::IterationChoice::Finding;
  if (choice.finding == Finding::Inside) {
    std::fprintf(stderr,
                 "cardioid: the view looks wholly inside the set: no pixel probed escaped within "
                 "%u iterations; rendered with %u\n",
                 choice.probed, o.iterations);
  } else if (choice.finding == Finding::Beyond) {
    std::fprintf(stderr,
                 "cardioid: the view needs more than %u iterations; rendered with %u (raise the "
                 "most with --iterations auto:MAX)\n",
                 o.iterations, o.iterations);
  }
}

// A picture whose every pixel, or nearly, reached the limit shows nothing
// of the set's edge: one line on standard error says so.
void SayWhereTheLimitBinds(long long at_limit, const RenderOptions& o) {
  const long long pixels =
      static_cast<long long>(o.CountedRows().end - o.CountedRows().first) * o.Counted().width;
  if (at_limit * 100 < pixels * 99) return;
  std::fprintf(stderr,
               "cardioid: %lld of the %lld pixels reached the limit of %u iterations; raise "
               "--iterations or use --iterations auto\n",
               at_limit, pixels, o.iterations);
}

// Where the rows of a render go: a PNG of PC or 24-bit colours, or the
// counts themselves, in a NumPy array or an OpenEXR image.
class RenderSink {
 public:
  RenderSink(const RenderOptions& o, const std::vector<PngText>& texts, ImageOutput& output)
      : colors_(o.coloring, o.iterations, !o.exact, o.depth16), grid_(o.grid) {
    const auto write = [&output](const uint8_t* data, std::size_t bytes) {
      output.Write(data, bytes);
    };
    const int height = o.rows.end - o.rows.first;
    if (o.npy) {
      npy_ = std::make_unique<NpyStream>(o.size.width, height, o.channels, write);
    } else if (o.exr) {
      exr_.emplace(o.size.width, height, o.channels, write);
    } else {
      png_.emplace(o.size.width, height, texts, write, output.Name(),
                   grid_ > 1 ? PngPixels::Rgb : colors_.Pixels());
      sums_.resize(static_cast<std::size_t>(o.size.width) * 3);
    }
  }

  // A row of counts, with or without distances (deep::ShapedCount).
  template <class Pixel>
  void Row(std::span<const Pixel> pixels) {
    constexpr bool kShaped = std::is_same_v<Pixel, deep::ShapedCount>;
    if (npy_ || exr_) {
      counts_.resize(pixels.size());
      smooth_.resize(pixels.size());
      distance_.resize(pixels.size());
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        counts_[i] = pixels[i].count;
        smooth_[i] = pixels[i].Smooth();
        if constexpr (kShaped) distance_[i] = pixels[i].distance;
      }
      return npy_ ? npy_->WriteRow(counts_, smooth_, distance_)
                  : exr_->WriteRow(counts_, smooth_, distance_);
    }
    if constexpr (kShaped) {
      if (grid_ > 1) {
        // Distances in the picture's pixels, not its sub-pixels'.
        sub_pixels_.assign(pixels.begin(), pixels.end());
        for (deep::ShapedCount& p : sub_pixels_) p.distance /= static_cast<float>(grid_);
        pixels = sub_pixels_;
      }
    }
    colors_.Color(pixels, line_);
    if (grid_ == 1) return png_->WriteRow(line_);
    Accumulate();
    if (++sampled_rows_ < grid_) return;
    const double samples = grid_ * grid_;
    line_.resize(sums_.size());
    for (std::size_t i = 0; i < sums_.size(); ++i) line_[i] = SrgbByte(sums_[i] / samples);
    png_->WriteRow(line_);
    std::fill(sums_.begin(), sums_.end(), 0.0);
    sampled_rows_ = 0;
  }

  void Finish() {
    if (png_) png_->Finish();
    if (exr_) exr_->Finish();
  }

 private:
  RowColors colors_;
  std::optional<PngStream> png_;
  // Held by pointer: as an optional, GCC's sanitizer builds take its vectors
  // for uninitialized.
  std::unique_ptr<NpyStream> npy_;
  std::optional<ExrStream> exr_;
  std::vector<uint8_t> line_;
  std::vector<uint32_t> counts_;
  std::vector<double> smooth_;
  std::vector<float> distance_;
  std::vector<deep::ShapedCount> sub_pixels_;

  // Adds the linear light of a counted row's sub-pixels (line_) to the sums
  // of the pixels they belong to.
  void Accumulate() {
    const bool rgb = colors_.Pixels() == PngPixels::Rgb;
    const std::size_t sub_pixels = line_.size() / (rgb ? 3 : 1);
    for (std::size_t k = 0; k < sub_pixels; ++k) {
      const Rgb c =
          rgb ? Rgb{line_[k * 3], line_[k * 3 + 1], line_[k * 3 + 2]} : kPcPalette[line_[k] & 15];
      double* sum = &sums_[k / static_cast<std::size_t>(grid_) * 3];
      sum[0] += LinearLight(c.r);
      sum[1] += LinearLight(c.g);
      sum[2] += LinearLight(c.b);
    }
  }

  int grid_;
  int sampled_rows_ = 0;
  std::vector<double> sums_;  // red, green and blue of each pixel of a row
};

// An exact render, or counts of the pc arithmetic to a NumPy file.
void RenderCounts(RenderOptions& o, std::optional<ProgressBar>& bar,
                  const std::function<void(long long)>& progress) {
  std::optional<deep::IterationChoice> choice;
  if (o.automatic) {
    choice = ChosenIterations(o, bar);
    o.iterations = choice->iterations;
  }
  std::optional<deep::CheckedPicture> checked;
  if (o.exact) checked.emplace(CheckedPictureOf(o, bar));
  if (checked && o.coloring.smooth && o.choose_density && !o.npy) {
    o.coloring.density = ChosenDensity(NeighbourCounts(checked->picture, o.threads));
  }
  if (bar && checked) bar->Note("verified " + checked->verification.Text());
  ImageOutput output(o.output);
  RenderSink sink(o, RenderTexts(o, checked), output);
  long long at_limit = 0;
  const auto row = [&]<class Pixel>(std::span<const Pixel> pixels) {
    for (const Pixel& p : pixels) at_limit += p.count >= o.iterations;
    sink.Row(pixels);
  };
  if (o.Shaped()) {
    CountShapedPictureRows(
        o.CountedRows(), o.threads, *checked,
        [&](std::span<const deep::ShapedCount> pixels) { row(pixels); }, progress);
  } else {
    CountPictureRows(
        o.region.values, o.Counted(), o.CountedRows(), o.threads, checked ? &*checked : nullptr,
        [&](std::span<const deep::PixelCount> pixels) { row(pixels); }, progress);
  }
  sink.Finish();
  bar.reset();
  output.Commit();
  if (choice) {
    SayWhatTheChoiceFound(*choice, o);
  } else {
    SayWhereTheLimitBinds(at_limit, o);
  }
}

// What an exact render needs at most: 64 MiB for its rows, and its reference
// orbit and table for as many iterations as it may take.
std::string OutOfMemory(const RenderOptions& o) {
  const deep::DeepView view{o.region.exact, o.Counted().width, o.Counted().height, o.iterations};
  const std::size_t each = deep::BytesAnIteration(view);
  char text[200];
  std::snprintf(text, sizeof text,
                "%s: a render of %lu iterations needs up to %.0f MiB (64 MiB and %zu bytes an "
                "iteration)",
                kOutOfMemory, static_cast<unsigned long>(o.iterations),
                64 + static_cast<double>(each) * o.iterations / (1 << 20), each);
  return text;
}

}  // namespace

long long RenderRows(const RenderJob& job, PngStream& png,
                     const std::function<void(long long)>& progress) {
  const CountColors colors(job.coloring);
  std::vector<uint8_t> line(job.size.width);
  long long at_limit = 0;
  RenderCounts(
      PlaneOf(job.region, job.size.width, job.size.height), job.size.width, job.rows, job.threads,
      [&](std::span<const uint8_t> counts) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
          line[i] = colors[counts[i]];
          at_limit += counts[i] == 255;
        }
        png.WriteRow(line);
      },
      progress);
  png.Finish();
  return at_limit;
}

void RenderCommand(std::span<const std::string> args) {
  const VerbArguments parsed = ParseVerbArguments(args, kRender);
  RenderOptions o = ReadOptions(parsed);
  std::optional<ProgressBar> bar;
  if (!parsed.Flag("--quiet") && isatty(STDERR_FILENO))
    bar.emplace(o.CountedRows().end - o.CountedRows().first, o.Counted().width);
  const auto progress = [&bar](long long pixels) {
    if (bar) bar->Update(pixels);
  };

  if (!o.exact && !o.npy && !o.exr && o.grid == 1) {
    ImageOutput output(o.output);
    PngStream png(
        o.size.width, o.rows.end - o.rows.first, RenderTexts(o, std::nullopt),
        [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
        output.Name());
    const long long at_limit =
        RenderRows({o.region.values, o.size, o.rows, o.coloring, o.threads}, png, progress);
    bar.reset();
    output.Commit();
    SayWhereTheLimitBinds(at_limit, o);
    return;
  }

  try {
    RenderCounts(o, bar, progress);
  } catch (const std::bad_alloc&) {
    if (!o.exact) throw;
    throw ProgramExit{1, OutOfMemory(o)};
  }
}

}  // namespace cardioid
