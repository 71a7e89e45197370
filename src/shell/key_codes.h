#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace cardioid {

// Waits for a key press and returns its character code, or minus its scan
// code for a key without a character.
int16_t ReadKeyCode(Pc& pc);

}  // namespace cardioid
