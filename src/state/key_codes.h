#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace cardioid {

// Waits for a key press and returns its key code.
int16_t ReadKeyCode(Pc& pc);

}  // namespace cardioid
