#include "display/color_lookup.h"

namespace cardioid {

void BuildColorLookup(ProgramState& state) {
  if (state.colorMethod == ColorMethod::Modular) {
    for (int n = 0; n <= 255; ++n) state.ColorLookup[n] = state.CurrentMap[15 - n % 16];
    return;
  }
  // Cutoff: slot j colours the band below threshold j down to threshold j+1;
  // counts 0 and 255 keep what they hold.
  for (int j = 0; j <= 15; ++j) {
    for (int n = state.CutoffThresholds[j] - 1; n >= state.CutoffThresholds[j + 1]; --n) {
      state.ColorLookup[n] = state.CurrentMap[j];
    }
  }
}

}  // namespace cardioid
