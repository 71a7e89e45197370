#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "rendering/command_line.h"

namespace cardioid {

// Where the pixels of a render lie: square pixels `step` apart, pixel
// (i, j) at (left + i * step, top - j * step), each formed in double
// directly, so that any row is the same whatever rows are rendered with it.
struct RenderPlane {
  double step;
  double left;
  double top;
};
// The plane of a width x height render of cx, cy and Height: step is
// Height / height, formed in extended precision and rounded to double; the
// picture is centred on (cx, cy) and Height high.
RenderPlane PlaneOf(const std::array<double, 3>& region, int width, int height);

// Computes rows [rows.first, rows.end) of a `width` wide render and hands
// each to `row` in order, one escape count (2 to 255) a pixel. The rows are
// computed in bands of a few million pixels through the column pipeline, so
// that memory stays small at any size; `progress` hears the pixels done.
void RenderCounts(const RenderPlane& plane, int width, RowRange rows, int threads,
                  const std::function<void(std::span<const uint8_t>)>& row,
                  const std::function<void(long long)>& progress);

}  // namespace cardioid
