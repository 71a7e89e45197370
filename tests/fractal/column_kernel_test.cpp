#include "fractal/column_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "fractal/generate.h"
#include "reference/plain_escape.h"
#include "state/region.h"

namespace cardioid {
namespace {

using reference::PlainEscapeCount;

// Every count of the column must be the plain reference loop's.
void ExpectColumnMatches(double x, const std::vector<double>& rows) {
  std::vector<int16_t> counts(rows.size(), -1);
  ComputeColumn(x, rows, counts);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    ASSERT_EQ(counts[row], PlainEscapeCount(x, rows[row]))
        << x << " + " << rows[row] << "i, row " << row << " of " << rows.size();
  }
}

struct Region {
  double cx, cy, height;
};

PictureGrid GridOfRegion(const Region& r) {
  ProgramState s;
  s.cx = r.cx;
  s.cy = r.cy;
  s.Height = r.height;
  DeriveRegionEdges(s);
  return GridOf(s);
}

TEST(ComputeColumn, EveryCountIsTheReferenceLoopsAcrossRegions) {
  for (const Region& r :
       {Region{-0.5, 0, 2.5}, Region{-0.2, 0, 0.2}, Region{-0.7436, 0.1318, 0.0001},
        Region{-0.5, 0, -2.5}, Region{-0.75, 0.1, 0}, Region{0.2501, 0, 1e-9}}) {
    const PictureGrid grid = GridOfRegion(r);
    for (int col = 0; col < ScreenWidth; col += 11) {
      ExpectColumnMatches(grid.columns[col], grid.rows);
      ASSERT_FALSE(HasFatalFailure()) << r.cx << ", " << r.cy << ", " << r.height;
    }
  }
}

// Columns built so that the orbits finish in many orders: together, one
// long while the other takes row after row, the slowest row first or last;
// and columns of every length from none to a few, where the rows run out
// before or while all orbits are busy.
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

// Orbits that come back to an earlier z end early with 255; nothing of it may
// show in the counts. Whole columns of regions where orbits repeat only after
// 64 to 140 passes (just inside the main cardioid, inside the period-2 bulb
// near its edge) or converge too slowly to repeat at all (the cusp), where
// the rows before a pixel start its orbit at every phase of the checks.
TEST(ComputeColumn, OrbitsThatRepeatLateStillCountAsTheLoopDoes) {
  for (const Region& r : {Region{0.21, 0.02, 0.02}, Region{-0.89, 0.06, 0.02},
                          Region{-1.1249, 0.0052, 0.01}, Region{0.25, 0, 0.002}}) {
    const PictureGrid grid = GridOfRegion(r);
    for (int col = 0; col < ScreenWidth; col += 3) {
      ExpectColumnMatches(grid.columns[col], grid.rows);
      ASSERT_FALSE(HasFatalFailure()) << r.cx << ", " << r.cy << ", " << r.height;
    }
  }
}

// Chosen points, each alone, as its own twin, and started after 0 to 5 rows
// that escape at once (so at phases 0 to 10 of the checks, beside a copy of
// itself): late repeats of period 1, 2 and 4; c = -1 with the sign of zero
// flipping, so that z repeats as a number every 2 passes but bit for bit only
// every 4; orbits through 0 itself; slow ones that never repeat; ones that
// escape after more than 253 passes, or after 31 and 34 with snapshots taken;
// and the values that make the working values infinite or not a number.
TEST(ComputeColumn, ChosenPointsCountAsTheLoopDoesAtEveryPhase) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double max = std::numeric_limits<double>::max();
  struct Point {
    double x, y;
  };
  for (const Point& p : {
           Point{0.21260099313470598, 0.020541516170089161},   // period 1 from pass 91
           Point{-0.89030217976370341, 0.059928192325525376},  // period 2 from pass 121
           Point{-1.1248918937841599, 0.0051975828041613114},  // period 4 from pass 135
           Point{-0.52409216957471094, 0.029093877344713543},  // period 1 from pass 165
           Point{-1, 0},
           Point{-1, -0.0},
           Point{-0.0, -0.0},
           Point{0, 0},
           Point{0, 1},
           Point{-0.75, 0},
           Point{0.25, 0},
           Point{0.2501, 0},
           Point{0.26, 0},
           Point{-0.75, 0.1},
           Point{-2, 0},
           Point{2, 0},
           Point{nan, 0},
           Point{0, nan},
           Point{inf, 0},
           Point{-inf, inf},
           Point{max, max},
           Point{-max, 0},
           Point{std::numeric_limits<double>::denorm_min(), -0.0},
       }) {
    ExpectColumnMatches(p.x, {p.y});
    ASSERT_FALSE(HasFatalFailure()) << p.x << " + " << p.y << "i alone";
    for (std::size_t lead = 0; lead <= 5; ++lead) {
      std::vector<double> rows = {p.y};
      rows.insert(rows.end(), lead, 5);
      rows.push_back(p.y);
      ExpectColumnMatches(p.x, rows);
      ASSERT_FALSE(HasFatalFailure()) << p.x << " + " << p.y << "i, " << lead << " rows before";
    }
  }
}

// Three orbits set out together and end in every order, two or all three at
// once among them, and with each of the lengths below ending while the
// others have any of them still to go; the rows after them hand on the
// places in every order too, and the columns of one, two or three rows make
// twins of every orbit still going.
TEST(ComputeColumn, ThreeOrbitsEndingInEveryOrderHandOnTheirPlaces) {
  // At x = -0.75 these give 255, 34, 106, 12, 7, 4 and 2.
  const std::vector<double> palette = {0, 0.1, 0.03, -0.3, 0.6, 1, 5};
  for (const double p : palette) {
    for (const double q : palette) {
      ExpectColumnMatches(-0.75, {p, q});
      for (const double r : palette) {
        std::vector<double> rows = {p, q, r};
        ExpectColumnMatches(-0.75, rows);
        rows.insert(rows.end(), palette.begin(), palette.end());
        rows.insert(rows.end(), palette.rbegin(), palette.rend());
        ExpectColumnMatches(-0.75, rows);
        ASSERT_FALSE(HasFatalFailure()) << p << ", " << q << ", " << r;
      }
    }
  }
}

}  // namespace
}  // namespace cardioid
