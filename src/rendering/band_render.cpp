#include "rendering/band_render.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "fractal/column_pipeline.h"

namespace cardioid {

namespace {

// Pixels of a band at most (a byte each), unless a single row is wider.
constexpr long long kBandPixels = 1 << 22;
// Pixels the workers hand over at a time, about: enough that a hand-over
// costs little beside them at any width, few enough that a band has some
// hundreds of batches to share among the threads, and none waits long for
// the last.
constexpr long long kBatchPixels = 1 << 14;

// Columns gathered before they go into the band's rows: written one at a
// time, a column's bytes lie a row apart, which at a width of a power of two
// puts them all in one set of the cache, each write a miss.
constexpr int kTileColumns = 64;

// Columns handed over by the workers at a time, for columns of `count` rows.
int BatchOf(int count, int width) {
  return static_cast<int>(std::clamp<long long>(kBatchPixels / count, 1, width));
}

// Takes a band's columns from the pipeline into its rows, a tile of
// neighbouring columns at a time.
class BandTaker {
 public:
  BandTaker(int width, int band_rows)
      : width_(width), tile_(static_cast<std::size_t>(std::min(kTileColumns, width)) * band_rows) {}

  // Rows of `count` pixels into band; `progress` hears the pixels taken.
  void Take(ColumnPipeline& columns, int count, std::span<uint8_t> band,
            const std::function<void(long long)>& progress) {
    for (int first = 0; first < width_; first += kTileColumns) {
      const int tile_columns = std::min(kTileColumns, width_ - first);
      for (int c = 0; c < tile_columns; ++c) {
        const std::span<const int16_t> counts = columns.Take(first + c);
        std::ranges::transform(counts, tile_.begin() + static_cast<std::ptrdiff_t>(c) * count,
                               [](int16_t n) { return static_cast<uint8_t>(n); });
        progress(static_cast<long long>(first + c + 1) * count);
      }
      for (int j = 0; j < count; ++j) {
        uint8_t* out = band.data() + static_cast<std::size_t>(j) * width_ + first;
        for (int c = 0; c < tile_columns; ++c)
          out[c] = tile_[static_cast<std::size_t>(c) * count + j];
      }
    }
  }

 private:
  const int width_;
  std::vector<uint8_t> tile_;  // column after column, `count` bytes each
};

}  // namespace

RenderPlane PlaneOf(const std::array<double, 3>& region, int width, int height) {
  const auto [cx, cy, h] = region;
  const double step = static_cast<double>(static_cast<long double>(h) / height);
  return {step, cx - step * width / 2, cy + h / 2};
}

void RenderCounts(const RenderPlane& plane, int width, RowRange rows, int threads,
                  const std::function<void(std::span<const uint8_t>)>& row,
                  const std::function<void(long long)>& progress) {
  const int band_rows =
      static_cast<int>(std::clamp<long long>(kBandPixels / width, 1, rows.end - rows.first));
  std::vector<double> columns(width);
  for (int i = 0; i < width; ++i) columns[i] = plane.left + i * plane.step;
  // Two grids in turn: the workers compute a band's first columns while the
  // band before goes out row by row.
  std::array<PictureGrid, 2> grids{PictureGrid{columns, {}}, PictureGrid{std::move(columns), {}}};
  // Sets the grid's rows to those of the band from band_first on; their count.
  const auto band_of = [&](int band_first, PictureGrid& grid) {
    const int count = std::min(band_rows, rows.end - band_first);
    grid.rows.resize(count);
    for (int j = 0; j < count; ++j) grid.rows[j] = plane.top - (band_first + j) * plane.step;
    return count;
  };
  std::vector<uint8_t> band(static_cast<std::size_t>(band_rows) * width);
  BandTaker taker(width, band_rows);
  std::optional<ColumnPipeline> pipeline;
  int count = band_of(rows.first, grids[0]);
  pipeline.emplace(grids[0], threads, BatchOf(count, width));
  long long done = 0;
  for (int first = rows.first, b = 0; first < rows.end; first += band_rows, ++b) {
    taker.Take(*pipeline, count, band, [&](long long pixels) { progress(done + pixels); });
    pipeline.reset();
    done += static_cast<long long>(count) * width;
    const int rows_taken = count;
    if (first + band_rows < rows.end) {
      count = band_of(first + band_rows, grids[(b + 1) % 2]);
      pipeline.emplace(grids[(b + 1) % 2], threads, BatchOf(count, width));
    }
    for (int j = 0; j < rows_taken; ++j) {
      row(std::span(band).subspan(static_cast<std::size_t>(j) * width, width));
    }
  }
}

}  // namespace cardioid
