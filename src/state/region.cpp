/*
 * Asks for the work file name and its region, keeps the region in the program state and stores it
 * in a parameter file named after the work file. Centre and height are the source values:
 * SaveParameters and LoadParameters both recompute the edges from them. CheckWorkFile lets a
 * command make sure of a picture first, and asks for a name only when none is set.
 */
#include "state/region.h"

#include "state/file_size.h"
#include "state/number_rule.h"
#include "state/parameter_file.h"

namespace cardioid {

namespace {

constexpr int kBoxInside = 26;  // columns between the borders
// One column more than the frame, which is the inside and two borders.
constexpr int kEraseWidth = 29;

std::string ParameterFileName(const ProgramState& state) {
  return state.WorkFile + ".par";
}

void PrintAt(TextScreen& text, int row, int column, const std::string& s) {
  text.Locate(row, column);
  text.Print(s);
}

}  // namespace

void ChooseWorkFile(Program& p) {
  AskFileName(p, 17, 30);
  if (FileExists(ParameterFileName(p.state))) {
    LoadParameters(p);
  } else {
    AskRegion(p);
  }
}

void AskFileName(Program& p, int row, int column) {
  TextScreen& text = p.pc.text;
  const std::string line(kBoxInside, '\xCD');  // CP437 double-line box
  PrintAt(text, row, column, '\xC9' + line + '\xBB');
  PrintAt(text, row + 1, column, '\xBA' + std::string(kBoxInside, ' ') + '\xBA');
  PrintAt(text, row + 2, column, '\xC8' + line + '\xBC');
  // Puts the entry on the middle row, just inside the left border.
  text.Locate(row + 1, column + 1);
  p.state.WorkFile = WorkFileName(p.pc.LineEntry("File Name: ", false, false));
  // Overwrites the three rows with blanks; what stood under the frame is not restored.
  for (int r = row; r <= row + 2; ++r) PrintAt(text, r, column, std::string(kEraseWidth, ' '));
}

void AskRegion(Program& p) {
  p.pc.text.PrintLine("Enter center (cx,cy) and Height for region ==> ");
  const auto [cx, cy, height] = RegionValues(p.pc.LineEntry("", true, true));
  p.state.cx = cx;
  p.state.cy = cy;
  p.state.Height = height;
  // Saving also derives the edges, so the typed region is complete in the state as well as on
  // file.
  SaveParameters(p);
}

void SaveParameters(Program& p) {
  ProgramState& s = p.state;
  // A value that its text cannot carry (an infinity or NaN, reached through
  // later commands) becomes first what the file will read back as, so that
  // the file and the region in use never differ.
  s.cx = StorableValue(s.cx);
  s.cy = StorableValue(s.cy);
  s.Height = StorableValue(s.Height);
  // Comes after the replacements above, so that the edges rest on the stored values.
  DeriveRegionEdges(s);
  WriteParameterFile(ParameterFileName(s), {s.cx, s.cy, s.Height});
}

void LoadParameters(Program& p) {
  ProgramState& s = p.state;
  const auto [cx, cy, height] = ReadParameterFile(ParameterFileName(s));
  s.cx = cx;
  s.cy = cy;
  s.Height = height;
  DeriveRegionEdges(s);
}

void DeriveRegionEdges(ProgramState& state) {
  // The region is 4/3 as wide as it is high, so half its width is 2/3 of Height: cx 0 and Height 3
  // give -2.
  state.LeftEdge = state.cx - (2 * state.Height) / 3;
  state.TopEdge = state.Height / 2 + state.cy;
}

bool CheckWorkFile(Program& p) {
  if (p.state.WorkFile.empty()) {
    AskFileName(p, 17, 30);
    if (!FileExists(ParameterFileName(p.state))) return false;
    LoadParameters(p);
  }
  return FileExists(p.state.WorkFile + ".pic");
}

}  // namespace cardioid
