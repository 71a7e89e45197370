#pragma once

#include <cstdint>

namespace cardioid {

// Iterates z <- z^2 + c from z0 until |z|^2 reaches bound, 255 passes at most;
// returns the number of passes. The working values stay in 80-bit extended
// precision throughout; only the arguments are doubles.
int16_t EscapeLoop(double zr0, double zi0, double cr, double ci, double bound);

// Escape count of c = x + iy: 2 to 255, 255 for a point that stays.
int16_t EscapeCount(double x, double y);

}  // namespace cardioid
