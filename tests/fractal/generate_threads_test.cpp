#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/reference_picture.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::ReferencePicture;
using testing::Session;

struct Region {
  const char* name;
  double cx, cy, height;
  const char* typed;
};

// What a session leaves behind: the picture file, the frame held at the end
// of Generate, the frame Display then draws, and the screen state.
struct Outcome {
  std::string picture;
  std::string generated;
  std::string displayed;
  std::string screen;
};

// Generates the region, stopped by a "d" after `columns` columns or left to
// finish, and lets that "d" run Display.
Outcome Generate(const Region& r, std::optional<int> columns, const std::string& threads) {
  Session session;
  const std::string stop = columns ? "{busy " + std::to_string(*columns) + "}" : "";
  const auto result = session.Run(std::string("wtest{Enter}") + r.typed + "{Enter}g" + stop +
                                      "{png generated.png}d{png displayed.png}{screen s.json}",
                                  {"--threads", threads});
  EXPECT_EQ(result.status, 0) << result.err;
  return {session.ReadFile("test.pic"), session.ReadFile("generated.png"),
          session.ReadFile("displayed.png"), session.ReadFile("s.json")};
}

void PrintTo(const Region& r, std::ostream* os) {
  *os << r.name;
}

class GenerateThreads : public ::testing::TestWithParam<Region> {};

// Worker threads compute ahead; nothing of it may show: the file matches the
// plain reference and every frame and screen matches the one-thread run,
// whether the picture completes or a key stops it after any column.
TEST_P(GenerateThreads, EveryThreadCountGivesTheSameBytes) {
  const Region& r = GetParam();
  for (const std::optional<int> columns : {std::optional<int>(0), {1}, {150}, {639}, {}}) {
    const std::string label = columns ? std::to_string(*columns) + " columns" : "complete";
    const Outcome one = Generate(r, columns, "1");
    EXPECT_EQ(one.picture, ReferencePicture(r.cx, r.cy, r.height, columns.value_or(640))) << label;
    for (const std::string threads : {"2", "16"}) {
      const Outcome many = Generate(r, columns, threads);
      EXPECT_EQ(many.picture, one.picture) << label << ", " << threads << " threads";
      EXPECT_EQ(many.generated, one.generated) << label << ", " << threads << " threads";
      EXPECT_EQ(many.displayed, one.displayed) << label << ", " << threads << " threads";
      EXPECT_EQ(many.screen, one.screen) << label << ", " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, GenerateThreads,
    ::testing::Values(Region{"FullView", -0.5, 0, 2.5, "-0.5,0,2.5"},
                      Region{"AllInside", -0.2, 0, 0.2, "-0.2,0,0.2"},
                      Region{"BoundaryZoom", -0.7436, 0.1318, 0.0001, "-0.7436,0.1318,0.0001"},
                      Region{"NegativeHeight", -0.5, 0.3, -2.5, "-0.5,0.3,-2.5"},
                      Region{"ZeroHeight", -0.75, 0.1, 0, "-0.75,0.1,0"},
                      // Orbits that repeat only after 64 to 140 passes, just inside
                      // the main cardioid and inside the period-2 bulb near its edge,
                      // and a region where none repeats (by the cusp).
                      Region{"CardioidLateCycles", 0.21, 0.02, 0.02, "0.21,0.02,0.02"},
                      Region{"BulbLateCycles", -0.89, 0.06, 0.02, "-0.89,0.06,0.02"},
                      Region{"NoCycles", 0.25, 0, 0.002, "0.25,0,0.002"}),
    [](const ::testing::TestParamInfo<Region>& info) { return std::string(info.param.name); });

// A fatal error while workers compute ahead ends the program cleanly: the
// workers are stopped on the way out and the unfinished picture is dropped.
TEST(GenerateThreadsError, AFatalErrorPartWayStopsTheWorkers) {
  Session session;
  const auto result =
      session.Run("wtest{Enter}-0.2,0,0.2{Enter}g{busy 5}{png none/f.png}x", {"--threads", "16"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cardioid: cannot create 'none/f.png': No such file or directory\n");
  EXPECT_FALSE(session.Exists("test.pic"));
}

}  // namespace
}  // namespace cardioid
