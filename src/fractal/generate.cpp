#include "fractal/generate.h"

#include <span>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "fractal/column_pipeline.h"
#include "platform/dos_files.h"
#include "state/file_size.h"
#include "state/picture_file.h"
#include "state/region.h"

namespace cardioid {

namespace {

// An existing picture larger than this is only replaced when the user agrees.
constexpr int32_t kOverwriteLimit = 100;

// Asks at row 15 whether to replace the picture; true on y, false on n. Every
// other key is taken and ignored.
bool AskOverwrite(Program& p) {
  TextScreen& text = p.pc.text;
  text.Locate(15, 1);
  text.Print(p.state.WorkFile);
  text.NextZone();
  text.Print(".PIC  Already Exists -- Overwrite? Y/N");
  for (;;) {
    const std::string key = p.pc.PollKey();
    if (key == "y" || key == "Y") return true;
    if (key == "n" || key == "N") return false;
  }
}

// Computes, plots and codes the picture column by column, looking for a key
// before each column; a key stops it with whole columns written.
void ComputePicture(Program& p, PictureWriter& writer) {
  const ProgramState& s = p.state;
  const PictureGrid grid = GridOf(s);
  ColumnPipeline columns(grid, p.threads);
  for (int16_t col = 0; col <= s.MaxX && !p.pc.KeyWaiting(); ++col) {
    const std::span<const int16_t> counts = columns.Take(col);
    for (int16_t row = 0; row < ScreenHeight; ++row) {
      const int16_t count = counts[row];
      writer.Add(count);
      PlotPoint(p, col, row, s.ColorLookup[count]);
    }
  }
}

}  // namespace

PixelSize PixelSizeOf(double height) {
  const long double h = height;
  return {static_cast<double>(((4.0L * h) / ScreenWidth) / 3.0L),
          static_cast<double>(h / ScreenHeight)};
}

PictureGrid GridOf(const ProgramState& s) {
  const PixelSize size = PixelSizeOf(s.Height);
  PictureGrid grid{std::vector<double>(ScreenWidth), std::vector<double>(ScreenHeight)};
  double x = s.LeftEdge;
  for (double& column : grid.columns) {
    column = x;
    x += size.px;
  }
  double y = s.TopEdge;
  for (double& row : grid.rows) {
    row = y;
    y -= size.py;
  }
  return grid;
}

void GenerateCommand(Program& p) {
  // Without a work file, choose one just as the Work file command does.
  if (p.state.WorkFile.empty()) ChooseWorkFile(p);
  const std::string name = p.state.WorkFile + ".pic";
  if (FileSize(name) > kOverwriteLimit && !AskOverwrite(p)) return;

  // The new picture replaces the old one only when it is committed, so a
  // fatal error part-way leaves the old picture whole.
  ReplacementFile file(name);
  EnterGraphics(p);
  PictureWriter writer(file);
  ComputePicture(p, writer);
  writer.Finish();
  file.Commit();

  p.pc.Beep();
  p.pc.WaitForKey();  // the key stays for the menu
  p.pc.TextMode();
}

}  // namespace cardioid
