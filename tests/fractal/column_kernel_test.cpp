#include "fractal/column_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "fractal/escape.h"
#include "fractal/generate.h"
#include "state/region.h"

namespace cardioid {
namespace {

// Every count of the column must be the one-pixel loop's.
void ExpectColumnMatches(double x, const std::vector<double>& rows) {
  std::vector<int16_t> counts(rows.size(), -1);
  ComputeColumn(x, rows, counts);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    ASSERT_EQ(counts[row], EscapeCount(x, rows[row]))
        << x << " + " << rows[row] << "i, row " << row << " of " << rows.size();
  }
}

TEST(ComputeColumn, EveryCountIsTheOnePixelLoopsAcrossRegions) {
  struct Region {
    double cx, cy, height;
  };
  for (const Region& r :
       {Region{-0.5, 0, 2.5}, Region{-0.2, 0, 0.2}, Region{-0.7436, 0.1318, 0.0001},
        Region{-0.5, 0, -2.5}, Region{-0.75, 0.1, 0}, Region{0.2501, 0, 1e-9}}) {
    ProgramState s;
    s.cx = r.cx;
    s.cy = r.cy;
    s.Height = r.height;
    DeriveRegionEdges(s);
    const PictureGrid grid = GridOf(s);
    for (int col = 0; col < ScreenWidth; col += 11) {
      ExpectColumnMatches(grid.columns[col], grid.rows);
      ASSERT_FALSE(HasFatalFailure()) << r.cx << ", " << r.cy << ", " << r.height;
    }
  }
}

// Columns built so that the two orbits finish in every order: together, one
// long while the other takes row after row, the slowest row first or last;
// and columns of every length from none to a few, where the rows run out
// before or while both orbits are busy.
TEST(ComputeColumn, EveryRowIsHandedOnWhateverOrderTheOrbitsFinishIn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // At x = -0.75 these give 255, 2, 34, 2, 2, 106, 12, 7 and 4.
  const std::vector<double> palette = {0, 5, 0.1, nan, inf, 0.03, -0.3, 0.6, 1};
  std::vector<std::vector<double>> columns;
  for (std::size_t period = 1; period <= palette.size(); ++period) {
    std::vector<double> rows(ScreenHeight);
    for (int row = 0; row < ScreenHeight; ++row) rows[row] = palette[row % period];
    columns.push_back(rows);
    std::reverse(rows.begin(), rows.end());
    columns.push_back(rows);
  }
  for (const int slow : {0, 1, 198, 199}) {
    std::vector<double> rows(ScreenHeight, 5);
    rows[slow] = 0;
    columns.push_back(rows);
  }
  for (std::size_t length = 0; length <= 5; ++length) {
    for (std::size_t start = 0; start < palette.size(); ++start) {
      std::vector<double> rows;
      for (std::size_t i = 0; i < length; ++i)
        rows.push_back(palette[(start + i) % palette.size()]);
      columns.push_back(rows);
    }
  }
  for (const double x : {-0.75, 0.2501}) {
    for (const std::vector<double>& rows : columns) ExpectColumnMatches(x, rows);
  }
}

}  // namespace
}  // namespace cardioid
