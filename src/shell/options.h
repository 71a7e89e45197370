#pragma once

#include "shell/program_state.h"

namespace cardioid {

void ChooseEquipment(Program& p);
void ChooseDisplayMethod(Program& p);

}  // namespace cardioid
