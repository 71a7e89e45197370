#include "display/display.h"

#include <optional>

#include "display/adapter.h"
#include "state/file_size.h"
#include "state/picture_file.h"
#include "state/region.h"

namespace cardioid {

void DisplayCommand(Program& p) {
  if (!CheckWorkFile(p)) return;
  InputFile file(p.state.WorkFile + ".pic");
  // The region is only for the menu. A picture without its parameter file
  // (a name typed at the work-file check, then Generate) is drawn all the
  // same, and the region in force is kept.
  if (FileExists(p.state.WorkFile + ".par")) LoadParameters(p);
  EnterGraphics(p);
  DrawPicture(p, file);
  p.pc.WaitForKey();  // the key stays for the menu
  p.pc.TextMode();
}

void DrawPicture(Program& p, InputFile& file) {
  const ProgramState& s = p.state;
  int16_t x = 0;
  int16_t y = 0;
  PictureReader runs(file);
  while (!runs.AtEnd() && !p.pc.KeyWaiting()) {
    const std::optional<PictureRun> run = runs.Next();
    if (!run) break;
    const int16_t color = s.ColorLookup[run->count];
    // Pixels past the last column are read and ignored; the column stops at
    // one past the edge, so no length of file can carry it round.
    for (int i = 0; i < run->length && x <= s.MaxX; ++i) {
      PlotPoint(p, x, y, color);
      if (++y > s.MaxY) {
        y = 0;
        ++x;
      }
    }
  }
  file.Close();
}

}  // namespace cardioid
