#pragma once

#include "state/program_state.h"

namespace cardioid {

// Fills ColorLookup from the colour method and CurrentMap.
void BuildColorLookup(ProgramState& state);

}  // namespace cardioid
