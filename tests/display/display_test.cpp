#include "display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/adapter.h"
#include "display/color_lookup.h"
#include "shell/main_loop.h"
#include "support/machine.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Session;

// The program in this process on EGA, with the modular lookup so that
// neighbouring counts differ in colour.
struct Machine : testing::Machine {
  explicit Machine(const std::string& script = "") : testing::Machine(script) {
    StartUp(program.state);
    program.state.adapter = Adapter::EGA;
    program.state.colorMethod = ColorMethod::Modular;
    BuildColorLookup(program.state);
  }
};

std::string Runs(std::initializer_list<std::pair<int, int>> runs, int repeat = 1) {
  std::string s;
  for (int r = 0; r < repeat; ++r) {
    for (const auto& [n, v] : runs) {
      s += static_cast<char>(n);
      s += static_cast<char>(v);
    }
  }
  return s;
}

// Rows y0 to y1 of column x hold ColorLookup[v].
struct Span {
  int x, y0, y1, v;
};

TEST(DrawPicture, PaintsExactlyThePixelsOfItsRuns) {
  const std::string full = Runs({{255, 5}}, 501) + Runs({{245, 5}});
  struct Case {
    const char* name;
    std::string file;
    std::vector<Span> painted;
  };
  std::vector<Span> all;
  for (int x = 0; x < 640; ++x) all.push_back({x, 0, 199, 5});
  const std::vector<Case> cases = {
      {"a run of 255 from row 100",
       Runs({{100, 9}, {255, 3}}),
       {{0, 0, 99, 9}, {0, 100, 199, 3}, {1, 0, 154, 3}}},
      {"two whole columns", Runs({{200, 1}, {200, 2}}), {{0, 0, 199, 1}, {1, 0, 199, 2}}},
      {"a zero run draws nothing", Runs({{0, 3}, {1, 4}, {0, 6}}), {{0, 0, 0, 4}}},
      {"count bytes up to 255", Runs({{1, 0}, {1, 255}}), {{0, 0, 0, 0}, {0, 1, 1, 255}}},
      {"an empty file", "", {}},
      {"odd length: the last byte alone ends the file", Runs({{3, 7}}) + "\x09", {{0, 0, 2, 7}}},
      // Far more than 65,536 columns' worth beyond the edge: none comes back.
      {"surplus past column 639", full + Runs({{255, 6}}, 70000), all},
  };
  for (const Case& c : cases) {
    const Session session;
    session.WriteFile("p.pic", c.file);
    Machine m;
    EnterGraphics(m.program);
    InputFile file(session.Path("p.pic"));
    DrawPicture(m.program, file);

    std::array<uint8_t, ScreenWidth * ScreenHeight> expected{};
    for (const Span& s : c.painted) {
      for (int y = s.y0; y <= s.y1; ++y) {
        expected[y * ScreenWidth + s.x] = static_cast<uint8_t>(m.program.state.ColorLookup[s.v]);
      }
    }
    EXPECT_EQ(m.pc.video.Frame(), expected) << c.name;
  }
}

TEST(DrawPicture, AWaitingKeyStopsItBetweenRunsAndIsNotTaken) {
  const Session session;
  session.WriteFile("p.pic", Runs({{150, 3}, {100, 4}, {10, 5}}));
  Machine m("{busy 2}x");  // the key arrives at the third look, before run 3
  EnterGraphics(m.program);
  InputFile file(session.Path("p.pic"));
  DrawPicture(m.program, file);
  const ProgramState& s = m.program.state;
  EXPECT_EQ(m.pc.video.Pixel(0, 149), s.ColorLookup[3]);
  EXPECT_EQ(m.pc.video.Pixel(1, 49), s.ColorLookup[4]);  // the run went on past the column end
  EXPECT_EQ(m.pc.video.Pixel(1, 50), 0);
  EXPECT_TRUE(m.pc.KeyQueued());
  EXPECT_TRUE(file.AtEnd());  // closed
}

}  // namespace
}  // namespace cardioid
