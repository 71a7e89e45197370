// The rows of a render: every count the plain loop's at the pixel's point,
// and the part of the plane that Generate's picture shows at 4:3.
#include "rendering/band_render.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "reference/plain_escape.h"
#include "state/region.h"

namespace cardioid {
namespace {

// Every row of the render of rows `rows`, by RenderCounts.
std::vector<std::vector<uint8_t>> Rows(const std::array<double, 3>& region, int width, int height,
                                       RowRange rows, int threads) {
  std::vector<std::vector<uint8_t>> out;
  RenderCounts(
      PlaneOf(region, width, height), width, rows, threads,
      [&out](std::span<const uint8_t> row) { out.emplace_back(row.begin(), row.end()); },
      [](long long) {});
  return out;
}

TEST(RenderCounts, EveryPixelIsThePlainLoopsCountAtItsPoint) {
  const std::array<double, 3> region = {-0.7436, 0.1318, 0.0001};
  constexpr int kWidth = 160;
  constexpr int kHeight = 120;
  // Where the pixels lie, formed as the render is described.
  const double step = static_cast<double>(static_cast<long double>(region[2]) / kHeight);
  const double left = region[0] - step * kWidth / 2;
  const double top = region[1] + region[2] / 2;

  const auto rows = Rows(region, kWidth, kHeight, {0, kHeight}, 4);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kHeight));
  std::set<int> seen;
  for (int j = 0; j < kHeight; ++j) {
    ASSERT_EQ(rows[j].size(), static_cast<std::size_t>(kWidth));
    for (int i = 0; i < kWidth; ++i) {
      const double x = left + i * step;
      const double y = top - j * step;
      ASSERT_EQ(rows[j][i], reference::PlainEscapeCount(x, y)) << "pixel " << i << ", " << j;
      seen.insert(rows[j][i]);
    }
  }
  EXPECT_GT(seen.size(), 50u);  // a region with many counts
}

TEST(RenderCounts, AnyRowsAreThoseRowsOfTheWholeOnAnyThreads) {
  const std::array<double, 3> region = {-0.5, 0, 2.5};
  const auto whole = Rows(region, 97, 61, {0, 61}, 1);
  const auto part = Rows(region, 97, 61, {17, 40}, 3);
  ASSERT_EQ(part.size(), 23u);
  for (int j = 0; j < 23; ++j) EXPECT_EQ(part[j], whole[17 + j]) << "row " << 17 + j;
}

TEST(RenderCounts, RowsAcrossBandsComeInOrderAndWhole) {
  // A band holds a few million pixels, so pictures this wide come in bands
  // of some hundreds of rows, the last one short; their columns are handed
  // over in batches and gathered in tiles that at 4100 columns do not divide
  // the width. A region mostly far outside keeps it quick.
  const std::array<double, 3> region = {0, 0, 60};
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{16384, 600}, Size{4100, 1100}}) {
    const RenderPlane plane = PlaneOf(region, size.width, size.height);
    const auto rows = Rows(region, size.width, size.height, {0, size.height}, 3);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(size.height));
    for (int j = 0; j < size.height; ++j) {
      ASSERT_EQ(rows[j].size(), static_cast<std::size_t>(size.width));
      for (int i = 0; i < size.width; ++i) {
        ASSERT_EQ(rows[j][i], reference::PlainEscapeCount(plane.left + i * plane.step,
                                                          plane.top - j * plane.step))
            << size.width << " x " << size.height << ", pixel " << i << ", " << j;
      }
    }
  }
}

TEST(PlaneOf, At4To3TheEdgesOfGeneratesPicture) {
  for (const std::array<double, 3> r : {std::array<double, 3>{-0.5, 0, 2.5}, {0.3, -0.2, 0.001}}) {
    ProgramState s;
    s.cx = r[0];
    s.cy = r[1];
    s.Height = r[2];
    DeriveRegionEdges(s);
    const RenderPlane plane = PlaneOf(r, 640, 480);
    EXPECT_DOUBLE_EQ(plane.left, s.LeftEdge);
    EXPECT_EQ(plane.top, s.TopEdge);
    EXPECT_DOUBLE_EQ(plane.left + 640 * plane.step, s.LeftEdge + 4 * s.Height / 3);
  }
}

}  // namespace
}  // namespace cardioid
