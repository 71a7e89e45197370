#pragma once

#include "state/program_state.h"

namespace cardioid {

// Start-up: option values, the constant tables, then InitializeState.
void StartUp(ProgramState& state);
void InitializeState(ProgramState& state);

// Menu, command, menu again, until Quit.
void MainLoop(Program& p);

}  // namespace cardioid
