#include "cli/export_command.h"

#include <optional>
#include <vector>

#include "cli/image_output.h"
#include "cli/png_metadata.h"
#include "cli/verb_options.h"
#include "platform/pc.h"
#include "state/file_size.h"
#include "state/parameter_file.h"
#include "state/picture_file.h"

namespace cardioid {

namespace {

const VerbSyntax kExport{
    "usage: cardioid export NAME [--size WxH] [--adapter le|ega|cga] [--method cutoff|modular]\n"
    "                [--map normal|rainbow|C0,...,C15] [-o FILE|-]",
    {"--size", "--adapter", "--method", "--map", "-o"},
    {}};

using Screen = std::vector<uint8_t>;  // ScreenWidth x ScreenHeight PC colours, row by row

// The picture as Display draws it on a black screen: run by run, column by
// column from the top; the pixels of a run past the last column are
// ignored, and what the file does not reach stays black.
Screen ScreenOf(const std::string& name, const CountColors& colors) {
  Screen screen(ScreenWidth * ScreenHeight, 0);
  InputFile file(name);
  PictureReader runs(file);
  int x = 0;
  int y = 0;
  while (x < ScreenWidth && !runs.AtEnd()) {
    const std::optional<PictureRun> run = runs.Next();
    if (!run) break;
    for (int i = 0; i < run->length && x < ScreenWidth; ++i) {
      screen[y * ScreenWidth + x] = colors[run->count];
      if (++y == ScreenHeight) {
        y = 0;
        ++x;
      }
    }
  }
  file.Close();
  return screen;
}

// The source pixel under the centre of each of `size` result pixels along
// an axis of `source` pixels: nearest neighbour, every source pixel a block
// of as near the same size as the others as whole pixels allow.
std::vector<int> BlockSources(int source, int size) {
  std::vector<int> sources(size);
  for (int d = 0; d < size; ++d) {
    sources[d] = static_cast<int>((2 * static_cast<int64_t>(d) + 1) * source / (2 * size));
  }
  return sources;
}

}  // namespace

void ExportCommand(std::span<const std::string> args) {
  const VerbArguments parsed = ParseVerbArguments(args, kExport);
  const PictureSize size = ParseSizeOption(parsed, kExport, "640x480");
  const Coloring coloring = ParseColoring(parsed, kExport);
  if (parsed.operands.size() != 1) {
    throw UsageError(kExport, "one work file NAME is needed");
  }
  const std::string& name = parsed.operands.front();
  if (name.empty()) throw UsageError(kExport, "the work file NAME is empty");
  const std::string output_name = OutputName(parsed, kExport, name + ".png");

  const Screen screen = ScreenOf(name + ".pic", CountColors(coloring));
  std::optional<std::array<double, 3>> region;
  if (FileExists(name + ".par")) region = ReadParameterFile(name + ".par");

  ImageOutput output(output_name);
  PngStream png(
      size.width, size.height, PictureTexts(coloring, region),
      [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
      output.Name());
  const std::vector<int> across = BlockSources(ScreenWidth, size.width);
  const std::vector<int> down = BlockSources(ScreenHeight, size.height);
  std::vector<uint8_t> line(size.width);
  for (const int y : down) {
    for (int x = 0; x < size.width; ++x) line[x] = screen[y * ScreenWidth + across[x]];
    png.WriteRow(line);
  }
  png.Finish();
  output.Commit();
}

}  // namespace cardioid
