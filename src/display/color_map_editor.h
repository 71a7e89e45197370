#pragma once

#include "state/program_state.h"

namespace cardioid {

// Change color map: edits CurrentMap with the arrow keys, F9 loads the normal
// map, F10 the rainbow map, Enter leaves and rebuilds the colour lookup. A
// left click on a slot's swatch selects the slot; the wheel acts as Up and Down.
void ColorMapEditor(Program& p);
// Prints number at row, column in colour on black (colour 0: black on light
// grey, so it stays visible); leaves the colours at light cyan on black.
void DrawSwatch(Pc& pc, int column, int row, int number, int color);

}  // namespace cardioid
