#pragma once

#include "shell/program_state.h"

namespace cardioid {

void GenerateCommand(Program& p);

}  // namespace cardioid
