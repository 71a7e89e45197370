#pragma once

#include "state/program_state.h"

namespace cardioid {

// Start-up: the start-up values, then the colour lookup they give.
void StartUp(ProgramState& state);

// Menu, command, menu again, until Quit.
void MainLoop(Program& p);

}  // namespace cardioid
