#include "display/display.h"

#include "display/adapter.h"
#include "state/file_size.h"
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
  while (!file.AtEnd() && !p.pc.KeyWaiting()) {
    const uint8_t n = file.Next();
    // A last single byte is a run length without a count: the end.
    if (file.AtEnd()) break;
    const int16_t color = s.ColorLookup[file.Next()];
    // Pixels past the last column are read and ignored; the column stops at
    // one past the edge, so no length of file can carry it round.
    for (int i = 0; i < n && x <= s.MaxX; ++i) {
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
