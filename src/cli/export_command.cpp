#include "cli/export_command.h"

#include <optional>
#include <vector>

#include "display/adapter.h"
#include "display/display.h"
#include "image/image_output.h"
#include "image/png_metadata.h"
#include "platform/pc.h"
#include "rendering/command_line.h"
#include "state/file_size.h"
#include "state/parameter_file.h"

namespace cardioid {

namespace {

const VerbSyntax kExport{
    "usage: cardioid export NAME [--size WxH] [--adapter le|ega|cga] [--method cutoff|modular]\n"
    "                [--map normal|rainbow|C0,...,C15] [-o FILE|-]",
    {"--size", "--adapter", "--method", "--map", "-o"},
    {}};

// No screen to show and no keys: Display's drawing runs on a PC of its own.
class NoFrontend final : public Frontend {
 public:
  void Idle(Pc&) override {}
  void Look(Pc&) override {}
  void Beep(Pc&) override {}
};

// The picture as Display draws it, on the adapter's screen cleared to black
// (what the file does not reach stays black): the video card's frame.
VideoCard DisplayedFrame(const std::string& name, const Coloring& coloring) {
  NoFrontend frontend;
  Pc pc(frontend);
  Program program{pc, ColoringState(coloring)};
  InputFile file(name);
  EnterGraphics(program);
  DrawPicture(program, file);
  return pc.video;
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

  const VideoCard screen = DisplayedFrame(name + ".pic", coloring);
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
    for (int x = 0; x < size.width; ++x) line[x] = screen.ShownColor(screen.Pixel(across[x], y));
    png.WriteRow(line);
  }
  png.Finish();
  output.Commit();
}

}  // namespace cardioid
