#pragma once

#include "state/program_state.h"

namespace cardioid {

// Lists the parameter files of the current directory under the menu.
void FilesCommand(Program& p);

}  // namespace cardioid
