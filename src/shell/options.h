#pragma once

#include "state/program_state.h"

namespace cardioid {

// Options for Display: waits for L, C or E and sets the adapter.
void ChooseEquipment(Program& p);
// Method: "m" chooses modular, any other key cutoff; rebuilds the lookup.
void ChooseDisplayMethod(Program& p);

}  // namespace cardioid
