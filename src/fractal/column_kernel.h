#pragma once

#include <array>
#include <cstdint>

#include "state/program_state.h"

namespace cardioid {

// The imaginary parts of a column's rows, top to bottom, and the escape
// counts of its pixels in the same order.
using RowValues = std::array<double, ScreenHeight>;
using ColumnCounts = std::array<int16_t, ScreenHeight>;

// Computes the escape counts of the column at real part x: each exactly
// EscapeCount(x, rows[row]), two orbits at a time so that the floating-point
// unit works on one while the other waits for its last result.
void ComputeColumn(double x, const RowValues& rows, ColumnCounts& counts);

}  // namespace cardioid
