#pragma once

#include "state/program_state.h"

namespace cardioid {

// The values the program starts with: the options (cutoff colours, the
// Leading Edge adapter), the constant tables (the cutoff thresholds, the
// rainbow and normal maps), no work file, the whole screen and the normal
// colour map in force. The colour lookup is built from them above this
// layer (BuildColorLookup), as start-up then does.
void SetStartUpValues(ProgramState& state);

}  // namespace cardioid
