/*
 * Checks the drawing of the box outline pixel by pixel. A test fills the screen, keeps a copy of
 * the frame, draws, and compares the result with that copy. Drawing is by exclusive or, so a
 * second call with the same corners takes the outline away again. For the same reason a pixel hit
 * twice within one call is left unchanged, which explains the corners and the very thin boxes.
 */
#include "zoom/zoom_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "support/null_frontend.h"

namespace cardioid {
namespace {

// A PC in the given video mode (set through the BIOS) with a picture in
// which neighbouring pixels differ.
struct Screen {
  // The zoom box waits for nothing: a wait would end the program, failing the test.
  testing::NullFrontend frontend;
  // Members are built in the order they are declared, so `frontend` has to stay above `pc`, which
  // is built from it.
  Pc pc{frontend};
  explicit Screen(int mode) {
    pc.Int10(static_cast<uint16_t>(mode), 0, 0, 0);
    // The colour rises by 7 to the right and by 3 downwards, modulo 16, so neighbours differ in
    // both directions.
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) pc.Pset(x, y, (x * 7 + y * 3) % 16);
  }
};

struct Box {
  int16_t x1, y1, x2, y2;
};

// Corners count as part of the outline here; the caller takes them out with Corner.
bool OnOutline(const Box& b, int x, int y) {
  const bool in = x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
  return in && (x == b.x1 || x == b.x2 || y == b.y1 || y == b.y2);
}

bool Corner(const Box& b, int x, int y) {
  return (x == b.x1 || x == b.x2) && (y == b.y1 || y == b.y2);
}

TEST(ToggleZoomBox, OutlineIsXoredCornersKeepTheirColourAndASecondToggleRestores) {
  for (const int mode : {kModeEga, kModeBios16, kModeCga}) {
    for (const Box& b : {Box{0, 0, 15, 4}, Box{320, 100, 383, 119}, Box{0, 0, 639, 199},
                         Box{624, 195, 639, 199}}) {
      Screen screen(mode);
      const auto before = screen.pc.video.Frame();
      // The two-colour mode has colours 0 and 1 only, so its negative flips one bit where the
      // others flip four.
      const uint8_t flip = mode == kModeCga ? 1 : 15;
      ToggleZoomBox(screen.pc, b.x1, b.y1, b.x2, b.y2);
      int wrong = 0;
      for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
          const uint8_t old = before[y * ScreenWidth + x];
          const bool flipped = OnOutline(b, x, y) && !Corner(b, x, y);
          // A corner lies on a horizontal and a vertical edge, is toggled by both and so keeps its
          // colour.
          wrong += screen.pc.video.Pixel(x, y) != (flipped ? old ^ flip : old);
        }
      }
      EXPECT_EQ(wrong, 0) << "mode " << mode << " box " << b.x1 << "," << b.y1;
      ToggleZoomBox(screen.pc, b.x1, b.y1, b.x2, b.y2);
      EXPECT_EQ(screen.pc.video.Frame(), before) << "mode " << mode << " box " << b.x1;
    }
  }
}

// Boxes one pixel wide or high: the four edges overlap, and every pixel
// toggled an even number of times keeps its colour.
TEST(ToggleZoomBox, EdgesOfAOnePixelBoxCancel) {
  struct Case {
    Box box;
    std::vector<std::pair<int, int>> shown;
  };
  // In a single pixel all four edges meet, and four toggles cancel. In one column the left and
  // right edges cancel each other, while the top and bottom edges add a third toggle at each end,
  // so the ends show. In a box of 2 by 2 each pixel is a corner with two toggles.
  for (const Case& c : {
           Case{{5, 5, 5, 5}, {}},
           Case{{5, 5, 5, 9}, {{5, 5}, {5, 9}}},  // one column: only its ends
           Case{{5, 5, 9, 5}, {{5, 5}, {9, 5}}},  // one row: only its ends
           Case{{5, 5, 6, 6}, {}},                // corners only
           Case{{5, 5, 7, 7}, {{6, 5}, {5, 6}, {7, 6}, {6, 7}}},
       }) {
    Screen screen(kModeEga);
    const auto before = screen.pc.video.Frame();
    ToggleZoomBox(screen.pc, c.box.x1, c.box.y1, c.box.x2, c.box.y2);
    std::vector<std::pair<int, int>> shown;
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        if (screen.pc.video.Pixel(x, y) == before[y * ScreenWidth + x]) continue;
        EXPECT_EQ(screen.pc.video.Pixel(x, y), before[y * ScreenWidth + x] ^ 15);
        shown.emplace_back(x, y);
      }
    }
    // The scan finds pixels row by row, but pairs compare by x first, so both lists are sorted
    // before they are compared.
    std::sort(shown.begin(), shown.end());
    std::vector<std::pair<int, int>> expected = c.shown;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << c.box.x1 << "," << c.box.y1 << " to " << c.box.x2 << ","
                               << c.box.y2;
  }
}

TEST(XorLine, TogglesStraightLinesEndsIncludedAndIgnoresTheRest) {
  struct Case {
    int16_t xa, ya, xb, yb;
    int toggled;
  };
  // A line of one pixel is both horizontal and vertical and must still be toggled once, as two
  // toggles would hide it. Lines running left or up draw nothing, so callers have to give the
  // smaller coordinate first.
  for (const Case& c : {
           Case{10, 20, 19, 20, 10},  // horizontal
           Case{10, 20, 10, 29, 10},  // vertical
           Case{5, 5, 5, 5, 1},       // both ends the same
           Case{19, 20, 10, 20, 0},   // reversed
           Case{10, 29, 10, 20, 0},   // reversed
           Case{10, 20, 19, 29, 0},   // slanting
           Case{0, 199, 639, 199, 640},
       }) {
    Screen screen(kModeEga);
    const auto before = screen.pc.video.Frame();
    XorLine(screen.pc, c.xa, c.ya, c.xb, c.yb);
    int toggled = 0;
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        const uint8_t now = screen.pc.video.Pixel(x, y);
        if (now == before[y * ScreenWidth + x]) continue;
        ++toggled;
        EXPECT_EQ(now, before[y * ScreenWidth + x] ^ 15);
        // For a straight line this range holds exactly as many pixels as the expected count, so
        // together the two checks leave no room for a gap.
        EXPECT_TRUE(x >= c.xa && x <= c.xb && y >= c.ya && y <= c.yb) << x << "," << y;
      }
    }
    EXPECT_EQ(toggled, c.toggled) << c.xa << "," << c.ya << " to " << c.xb << "," << c.yb;
  }
}

}  // namespace
}  // namespace cardioid
