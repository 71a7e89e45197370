/*
 * Computes the counts of a picture in bands of rows, so that the memory for pixels does not grow
 * with the height. PlaneOf gives the step and the top left corner; RenderCounts fills each band
 * column by column and then hands it on row by row, from the top down.
 */
#include "cli/band_render.h"

#include <algorithm>
#include <vector>

#include "fractal/column_pipeline.h"

namespace cardioid {

namespace {

// Pixels of a band at most (a byte each), unless a single row is wider.
constexpr long long kBandPixels = 1 << 22;

}  // namespace

RenderPlane PlaneOf(const std::array<double, 3>& region, int width, int height) {
  const auto [cx, cy, h] = region;
  const double step = static_cast<double>(static_cast<long double>(h) / height);
  return {step, cx - step * width / 2, cy + h / 2};
}

void RenderCounts(const RenderPlane& plane, int width, RowRange rows, int threads,
                  const std::function<void(std::span<const uint8_t>)>& row,
                  const std::function<void(long long)>& progress) {
  // At width 1000 a band has 4194 rows. The clamp needs at least one row in the range.
  const int band_rows =
      static_cast<int>(std::clamp<long long>(kBandPixels / width, 1, rows.end - rows.first));
  PictureGrid grid{std::vector<double>(width), {}};
  for (int i = 0; i < width; ++i) grid.columns[i] = plane.left + i * plane.step;
  std::vector<uint8_t> band(static_cast<std::size_t>(band_rows) * width);
  long long done = 0;
  for (int first = rows.first; first < rows.end; first += band_rows) {
    const int count = std::min(band_rows, rows.end - first);
    grid.rows.resize(count);
    // Counted from the top of the whole picture, not of the band, so a row has the same coordinate
    // however the picture is divided.
    for (int j = 0; j < count; ++j) grid.rows[j] = plane.top - (first + j) * plane.step;
    {
      ColumnPipeline columns(grid, threads);
      for (int col = 0; col < width; ++col) {
        const std::span<const int16_t> counts = columns.Take(col);
        for (int j = 0; j < count; ++j) band[static_cast<std::size_t>(j) * width + col] = counts[j];
        progress(done + static_cast<long long>(col + 1) * count);
      }
    }
    done += static_cast<long long>(count) * width;
    for (int j = 0; j < count; ++j) {
      row(std::span(band).subspan(static_cast<std::size_t>(j) * width, width));
    }
  }
}

}  // namespace cardioid
