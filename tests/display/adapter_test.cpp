/*
 * Runs the program's graphics calls on an emulated PC and reads the resulting mode and pixels back
 * from its video state. The adapter stored in the program's state decides both the mode
 * EnterGraphics selects and how PlotPoint shows a colour, so each test sets it first, enters
 * graphics and only then plots. Each case builds a fresh Machine, so no picture carries over from
 * one to the next.
 */
#include "display/adapter.h"

#include <gtest/gtest.h>

#include "shell/main_loop.h"
#include "support/machine.h"

namespace cardioid {
namespace {

// The program in this process, on an emulated PC with no keys to come.
struct Machine : testing::Machine {
  explicit Machine(Adapter adapter) {
    // StartUp comes first so that the adapter assigned after it is the one that stands when
    // EnterGraphics runs.
    StartUp(program.state);
    program.state.adapter = adapter;
  }
};

TEST(EnterGraphics, EachAdapterGetsItsModeClearedToBlack) {
  for (const auto& [adapter, mode] : {std::pair{Adapter::LeadingEdge, kModeBios16},
                                      {Adapter::CGA, kModeCga},
                                      {Adapter::EGA, kModeEga}}) {
    Machine m(adapter);
    m.pc.ScreenMode(kModeEga);
    // Leaves a lit pixel behind before the switch to text, so the 0 read at the end shows that
    // entering graphics cleared it.
    m.pc.Pset(5, 5, 12);
    m.pc.TextMode();
    EnterGraphics(m.program);
    EXPECT_EQ(m.pc.video.Mode(), mode);
    EXPECT_EQ(m.pc.video.Pixel(5, 5), 0);
  }
}

TEST(PlotPoint, ColoursThatReachTheScreen) {
  struct Case {
    Adapter adapter;
    int16_t color;
    uint8_t shown;
  };
  // On the CGA the odd numbers here light the dot and the even ones leave it dark: 3 shows as 1,
  // 14 as 0. The other two adapters show the number itself.
  for (const Case& c : {
           Case{Adapter::CGA, 1, 1},
           Case{Adapter::CGA, 3, 1},
           Case{Adapter::CGA, 15, 1},
           Case{Adapter::CGA, 0, 0},
           Case{Adapter::CGA, 2, 0},
           Case{Adapter::CGA, 14, 0},
           Case{Adapter::EGA, 15, 15},
           Case{Adapter::EGA, 8, 8},
           Case{Adapter::EGA, 3, 3},
           Case{Adapter::LeadingEdge, 15, 15},
           Case{Adapter::LeadingEdge, 8, 8},
           Case{Adapter::LeadingEdge, 3, 3},
           Case{Adapter::LeadingEdge, 0, 0},
       }) {
    Machine m(c.adapter);
    EnterGraphics(m.program);
    // Were the colours ORed or XORed, 8 over this 7 would read 15.
    PlotPoint(m.program, 0, 0, 7);  // a replaced pixel, never combined
    PlotPoint(m.program, 0, 0, c.color);
    PlotPoint(m.program, 639, 199, c.color);
    EXPECT_EQ(m.pc.video.Pixel(0, 0), c.shown) << int(c.adapter) << " " << c.color;
    EXPECT_EQ(m.pc.video.Pixel(639, 199), c.shown) << int(c.adapter) << " " << c.color;
  }
}

TEST(PlotPoint, PointsOffTheScreenChangeNothing) {
  for (const Adapter adapter : {Adapter::LeadingEdge, Adapter::CGA, Adapter::EGA}) {
    Machine m(adapter);
    EnterGraphics(m.program);
    const auto before = m.pc.video.Frame();
    // Each coordinate needs its own check: at 640 dots a row, (-1, 200) would come to 200 * 640 -
    // 1 = 127999, the offset of the last visible pixel, (639, 199).
    for (const auto& [x, y] : {std::pair{640, 0},
                               {-1, 0},
                               {0, 200},
                               {0, -1},
                               {-1, 200},
                               {32767, 32767},
                               {-32768, -32768}}) {
      PlotPoint(m.program, static_cast<int16_t>(x), static_cast<int16_t>(y), 15);
    }
    EXPECT_EQ(m.pc.video.Frame(), before) << int(adapter);
  }
}

TEST(EnterGraphics, LeadingEdgeAgainAfterAReturnToText) {
  Machine m(Adapter::LeadingEdge);
  EnterGraphics(m.program);
  PlotPoint(m.program, 10, 10, 9);
  m.pc.TextMode();
  EXPECT_EQ(m.pc.video.Mode(), kModeText);
  // The text screen must come back blank, with nothing of the plotted picture in its cells.
  EXPECT_EQ(m.pc.text.At(1, 1), Cell{});
  EnterGraphics(m.program);
  EXPECT_EQ(m.pc.video.Mode(), kModeBios16);
  EXPECT_EQ(m.pc.video.Pixel(10, 10), 0);
  PlotPoint(m.program, 10, 10, 9);
  EXPECT_EQ(m.pc.video.Pixel(10, 10), 9);
  m.pc.TextMode();
  EXPECT_EQ(m.pc.video.Mode(), kModeText);
}

}  // namespace
}  // namespace cardioid
