#pragma once

#include <cstdint>

#include "shell/program_state.h"

namespace cardioid {

// Switches to the 640 x 200 picture mode of the chosen adapter.
void EnterGraphics(Program& p);
void PlotPoint(Program& p, int16_t x, int16_t y, int16_t color);

}  // namespace cardioid
