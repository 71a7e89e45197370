#pragma once

#include <cstdint>
#include <span>

namespace cardioid {

// Computes the escape counts of a column at real part x: counts[i] is exactly
// EscapeCount(x, rows[i]) for each of the rows, which may be any number (the
// two spans of one length). Three orbits at a time, so that the floating-point
// unit works on one while the others wait for their last results; an orbit that
// comes back to a z it had before ends there with 255, as the loop would.
void ComputeColumn(double x, std::span<const double> rows, std::span<int16_t> counts);

}  // namespace cardioid
