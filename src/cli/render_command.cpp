#include "cli/render_command.h"

#include <unistd.h>

#include <optional>
#include <vector>

#include "cli/band_render.h"
#include "cli/image_output.h"
#include "cli/png_metadata.h"
#include "cli/progress_bar.h"
#include "fractal/column_pipeline.h"
#include "state/parameter_file.h"

namespace cardioid {

namespace {

const VerbSyntax kRender{
    "usage: cardioid render CX,CY,HEIGHT | --from NAME [--size WxH] [--method cutoff|modular]\n"
    "                [--map normal|rainbow|C0,...,C15] [--threads N] [--rows A:B] [--quiet]\n"
    "                [-o FILE|-]",
    {"--from", "--size", "--method", "--map", "--threads", "--rows", "-o"},
    {"--quiet"}};

std::array<double, 3> RegionOf(const VerbArguments& args) {
  const std::optional<std::string> from = args.Value("--from");
  if (from && !args.operands.empty()) {
    throw UsageError(kRender, "a region and --from cannot both be given");
  }
  if (from) {
    if (from->empty()) throw UsageError(kRender, "--from needs a work file name");
    return ReadParameterFile(*from + ".par");
  }
  if (args.operands.size() != 1) {
    throw UsageError(kRender, args.operands.empty() ? "a region or --from NAME is needed"
                                                    : "one region is needed, not " +
                                                          std::to_string(args.operands.size()));
  }
  const std::string& text = args.operands.front();
  const auto region = ParseRegion(text);
  if (!region) {
    throw UsageError(
        kRender, "the region '" + Printable(text) + "' is not three numbers: cx, cy and Height");
  }
  return *region;
}

}  // namespace

void RenderRows(const RenderJob& job, PngStream& png,
                const std::function<void(long long)>& progress) {
  const CountColors colors(job.coloring);
  std::vector<uint8_t> line(job.size.width);
  RenderCounts(
      PlaneOf(job.region, job.size.width, job.size.height), job.size.width, job.rows, job.threads,
      [&](std::span<const uint8_t> counts) {
        for (std::size_t i = 0; i < counts.size(); ++i) line[i] = colors[counts[i]];
        png.WriteRow(line);
      },
      progress);
  png.Finish();
}

void RenderCommand(std::span<const std::string> args) {
  const VerbArguments parsed = ParseVerbArguments(args, kRender);
  const PictureSize size = ParseSizeOption(parsed, kRender, "1920x1440");
  const Coloring coloring = ParseColoring(parsed, kRender);
  const int threads = ParsedOption(parsed, kRender, "--threads", std::to_string(DefaultThreads()),
                                   "a whole number from 1 to 9999", ParseThreads);
  const std::string whole = "0:" + std::to_string(size.height);
  const RowRange rows =
      ParsedOption(parsed, kRender, "--rows", whole,
                   "A:B, rows A to B-1 of the " + std::to_string(size.height) + " rows",
                   [&size](std::string_view text) { return ParseRows(text, size.height); });
  const std::array<double, 3> region = RegionOf(parsed);
  const std::optional<std::string> from = parsed.Value("--from");
  const std::string name = OutputName(parsed, kRender, from ? *from + ".png" : "render.png");

  // A strip says where it belongs, for join; the whole picture needs not.
  std::vector<PngText> texts = PictureTexts(coloring, region);
  if (rows.first != 0 || rows.end != size.height) {
    texts.push_back({kRowsKeyword, RowsText(rows, size.height)});
  }
  ImageOutput output(name);
  PngStream png(
      size.width, rows.end - rows.first, texts,
      [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
      output.Name());
  std::optional<ProgressBar> bar;
  if (!parsed.Flag("--quiet") && isatty(STDERR_FILENO))
    bar.emplace(rows.end - rows.first, size.width);
  RenderRows({region, size, rows, coloring, threads}, png, [&bar](long long pixels) {
    if (bar) bar->Update(pixels);
  });
  bar.reset();
  output.Commit();
}

}  // namespace cardioid
