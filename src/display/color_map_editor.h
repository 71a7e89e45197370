#pragma once

#include <cstdint>

#include "shell/program_state.h"

namespace cardioid {

void ColorMapEditor(Program& p);
void DrawSwatch(Pc& pc, int column, int row, int number, int color);

}  // namespace cardioid
