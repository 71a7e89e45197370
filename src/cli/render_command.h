#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>

#include "image/picture_colors.h"
#include "image/png_stream.h"
#include "rendering/command_line.h"

namespace cardioid {

// cardioid render CX,CY,HEIGHT | --from NAME [options]: computes the region
// at any size with the program's own escape count and writes it as a PNG.
void RenderCommand(std::span<const std::string> args);

// What to render: rows `rows` of a picture of the region of `size`.
struct RenderJob {
  std::array<double, 3> region;  // cx, cy, Height
  PictureSize size;
  RowRange rows;
  Coloring coloring;
  int threads;
};

// Computes the rows of the job and writes them to the PNG (of the rows'
// size) in its colours; `progress` hears the pixels done. Returns the
// pixels that reached the limit.
long long RenderRows(const RenderJob& job, PngStream& png,
                     const std::function<void(long long)>& progress);

}  // namespace cardioid
