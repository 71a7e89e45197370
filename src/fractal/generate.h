#pragma once

#include <cstdint>

#include "fractal/column_pipeline.h"
#include "state/program_state.h"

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

// Where every pixel of the region lies: column 0 at LeftEdge, row 0 at
// TopEdge, each further column px to the right and each further row py
// lower, by running sums rounded to double at every step.
PictureGrid GridOf(const ProgramState& s);

}  // namespace cardioid
