#pragma once

#include <cstdint>

namespace cardioid {

// Escape count of c = x + iy: 2 to 255, 255 for a point that stays.
int16_t EscapeCount(double x, double y);

}  // namespace cardioid
