#pragma once

#include <array>
#include <cstdint>

#include "shell/program_state.h"

namespace cardioid {

// The Generate command: computes, shows and stores the picture of the region.
void GenerateCommand(Program& p);

// Width px and height py of one pixel in the plane, for a region of the given
// height (4/3 as wide). Formed in extended precision, rounded to double.
struct PixelSize {
  double px;
  double py;
};
PixelSize PixelSizeOf(double height);

// The escape counts of one column at real part x: row 0 at imaginary part
// top, each further row py lower, by repeated subtraction.
using ColumnCounts = std::array<int16_t, ScreenHeight>;
ColumnCounts ComputeColumn(double x, double top, double py);

}  // namespace cardioid
