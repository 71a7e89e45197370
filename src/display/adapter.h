#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace cardioid {

// Switches to the 640 x 200 picture mode of the chosen adapter, cleared to
// black. The caller returns to the 80-column text screen itself.
void EnterGraphics(Program& p);
// Sets pixel (x, y) to a colour 0 to 15; points off the screen are not drawn.
void PlotPoint(Program& p, int16_t x, int16_t y, int16_t color);

}  // namespace cardioid
