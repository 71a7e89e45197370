/*
 * Feeds pixel counts one at a time to PictureWriter and compares the bytes that reach the file.
 * Coded takes a list of runs through the whole path of adding, finishing, committing and reading
 * back, and Bytes spells out the expected pairs of length and count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/picture_file.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Session;

// Runs of n pixels of count v, as the writer is fed them.
struct Pixels {
  int n;
  int16_t v;
};

// Finish has to come before Commit, since the last run is still pending until then and would be
// missing from the file.
std::string Coded(const std::vector<Pixels>& runs) {
  const Session session;
  const std::string path = session.Path("p.pic");
  ReplacementFile file(path);
  PictureWriter writer(file);
  for (const Pixels& run : runs) {
    for (int i = 0; i < run.n; ++i) writer.Add(run.v);
  }
  writer.Finish();
  file.Commit();
  return session.ReadFile("p.pic");
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (const int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(PictureWriter, RunsEndAtANewCountOrAt255Pixels) {
  struct Case {
    std::vector<Pixels> in;
    std::string out;
  };
  // 511 equal pixels split into 255, 255 and 1. A run of exactly 255 must not be followed by an
  // empty one, whether the input ends there or a new count begins.
  for (const Case& c : {
           Case{{}, ""},
           Case{{{1, 2}}, Bytes({1, 2})},
           Case{{{2, 2}, {1, 3}, {1, 2}}, Bytes({2, 2, 1, 3, 1, 2})},
           Case{{{255, 5}}, Bytes({255, 5})},
           Case{{{256, 5}}, Bytes({255, 5, 1, 5})},
           Case{{{511, 255}}, Bytes({255, 255, 255, 255, 1, 255})},
           Case{{{255, 5}, {1, 6}}, Bytes({255, 5, 1, 6})},
           Case{{{254, 5}, {3, 6}}, Bytes({254, 5, 3, 6})},
       }) {
    EXPECT_EQ(Coded(c.in), c.out) << c.in.size() << " runs";
  }
}

TEST(PictureWriter, FinishWritesTheLastRunOnce) {
  const Session session;
  ReplacementFile file(session.Path("p.pic"));
  PictureWriter writer(file);
  writer.Add(7);
  writer.Finish();
  writer.Finish();
  file.Commit();
  EXPECT_EQ(session.ReadFile("p.pic"), Bytes({1, 7}));
}

}  // namespace
}  // namespace cardioid
