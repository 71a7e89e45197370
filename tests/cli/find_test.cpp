// cardioid find: the minibrot near a region's centre as three lines, the
// last a region that render takes and that frames the minibrot; a clear
// line where there is none.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.h"

namespace cardioid::testing {
namespace {

constexpr int kWidth = 32;  // even, so that no pixel lies on the real axis's antenna
constexpr int kHeight = 18;
constexpr uint32_t kLimit = 5000;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The counts of a render of `region` to .npy, row by row.
std::vector<uint32_t> Counts(const Session& session, const std::string& region) {
  const Result render = session.RunArgs(
      {"render", region, "--size", "32x18", "--iterations", std::to_string(kLimit), "-o", "c.npy"});
  EXPECT_EQ(render.status, 0) << render.err;
  const std::string bytes = session.ReadFile("c.npy");
  const std::size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  std::vector<uint32_t> counts(kWidth * kHeight);
  EXPECT_EQ(bytes.size(), 10 + header + counts.size() * 4);
  std::memcpy(counts.data(), bytes.data() + 10 + header, counts.size() * 4);
  return counts;
}

TEST(Find, PrintsThePeriodTheSizeAndARegionFramingTheMinibrot) {
  struct Case {
    std::string near;
    std::string period;
    std::string nucleus;  // the region line's start
  };
  Session session;
  for (const Case& c :
       {Case{"-1.76,0,0.1", "period 3", "-1.75487766624669276"},
        Case{"-1.94,0,0.1", "period 4", "-1.940799806529484752"},
        Case{"-0.7436438870371587,0.1318259042053,1e-3", "period 39", "-0.743642301657885946"}}) {
    SCOPED_TRACE(c.near);
    const Result found = session.RunArgs({"find", c.near});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::vector<std::string> lines = Lines(found.out);
    ASSERT_EQ(lines.size(), 3U) << found.out;
    EXPECT_EQ(lines[0], c.period);
    EXPECT_TRUE(lines[1].starts_with("size ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(c.nucleus)) << lines[2];
    // The nucleus is inside the set, and the whole minibrot in the view:
    // none of the top and bottom rows' pixels inside (the sides meet the
    // whole set's antenna on the real axis), a good share of the rest.
    const std::vector<uint32_t> counts = Counts(session, lines[2]);
    EXPECT_EQ(counts[(kHeight / 2) * kWidth + kWidth / 2], kLimit);
    int inside = 0;
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const bool in = counts[j * kWidth + i] == kLimit;
        inside += in;
        if (j == 0 || j == kHeight - 1) {
          EXPECT_FALSE(in) << i << ", " << j;
        }
      }
    }
    EXPECT_GT(inside, kWidth * kHeight / 50);
  }
}

TEST(Find, SaysWhyThereIsNoMinibrotAndRefusesBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // the first line of standard error
  };
  Session session;
  for (const Case& c : {
           Case{{"find", "1,1,0.01"},
                1,
                "cardioid: no minibrot near 1,1,0.01: its orbit escapes at iteration 2"},
           Case{{"find"},
                2,
                "cardioid: one region is needed: a region is one word CX,CY,HEIGHT, with commas, "
                "such as -0.5,0,2.5"},
           Case{{"find", "1,2"},
                2,
                "cardioid: the region '1,2' is not three numbers: cx, cy and Height"},
           Case{{"find", "0,0,1", "--size", "2x2"}, 2, "cardioid: unknown option '--size'"},
       }) {
    const Result result = session.RunArgs(c.args);
    EXPECT_EQ(result.status, c.status) << c.args.back();
    EXPECT_EQ(Lines(result.err).front(), c.error);
    EXPECT_EQ(result.out, "");
  }
  const Result help = session.RunArgs({"find", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "usage: cardioid find CX,CY,HEIGHT\n");
}

}  // namespace
}  // namespace cardioid::testing
