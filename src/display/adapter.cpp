#include "display/adapter.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void EnterGraphics(Program&) {}
void PlotPoint(Program&, int16_t, int16_t, int16_t) {}

}  // namespace cardioid
