/*
 * Tests the rules of the zoom box as plain arithmetic, without a screen or a running session. Keys
 * and pointer positions change a ZoomBox in place, the wheel and the right button are first turned
 * into the keys with the same effect, and the accepted box becomes a new region in the program
 * state. The tests are tables of an input and its exact result, so the rule for an edge can be
 * read from its row.
 */
#include "zoom/resize.h"

#include <gtest/gtest.h>

#include "state/key_codes.h"

namespace cardioid {
namespace {

// The start box is also the smallest one: 16 by 5 pixels, both corners included, at the normal
// speed of 8 columns and 5 rows.
constexpr ZoomBox kStart = {0, 0, 15, 4, 8, 5};

ZoomBox Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t stepX = 8, int16_t stepY = 5) {
  return {x1, y1, x2, y2, stepX, stepY};
}

// The steps are compared too, so a key that moves or sizes the box must leave its speed alone.
bool Same(const ZoomBox& a, const ZoomBox& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.stepX == b.stepX &&
         a.stepY == b.stepY;
}

TEST(ApplyBoxKey, MovesSizesAndSpeeds) {
  struct Case {
    const char* what;
    ZoomBox before;
    // dx and dy are the signed change of size: 16 and 5 for F10, their negatives for F9, and 0 for
    // the other keys.
    int16_t key, dx, dy;
    ZoomBox after;
  };
  const ZoomBox whole = Box(0, 0, 639, 199);
  // A change happens in full or not at all. F10 at (616, 0) would put the right side at 631 + 16 =
  // 647, past 639, so the height does not grow either; at row 192 the bottom would be 201, past
  // 199, and the width stays as well. From (608, 190) the sides land exactly on 639 and 199, which
  // is allowed. Up from row 3 by 5 is refused, not cut to 3.
  for (const Case& c : {
           Case{"larger", kStart, kKeyF10, 16, 5, Box(0, 0, 31, 9)},
           Case{"smaller", Box(8, 5, 39, 14), kKeyF9, -16, -5, Box(8, 5, 23, 9)},
           Case{"F9 on the smallest box", kStart, kKeyF9, -16, -5, kStart},
           Case{"F10 at the right edge", Box(616, 0, 631, 4), kKeyF10, 16, 5, Box(616, 0, 631, 4)},
           Case{"F10 at the bottom", Box(0, 192, 15, 196), kKeyF10, 16, 5, Box(0, 192, 15, 196)},
           Case{"F10 to the corner", Box(608, 190, 623, 194), kKeyF10, 16, 5,
                Box(608, 190, 639, 199)},
           Case{"F10 on the whole screen", whole, kKeyF10, 16, 5, whole},
           Case{"Right", kStart, kKeyRight, 0, 0, Box(8, 0, 23, 4)},
           Case{"Right to the edge", Box(616, 0, 631, 4), kKeyRight, 0, 0, Box(624, 0, 639, 4)},
           Case{"Right at the edge", Box(624, 0, 639, 4), kKeyRight, 0, 0, Box(624, 0, 639, 4)},
           Case{"Down slow", Box(0, 0, 15, 4, 2, 1), kKeyDown, 0, 0, Box(0, 1, 15, 5, 2, 1)},
           Case{"Down to the bottom", Box(0, 190, 15, 194), kKeyDown, 0, 0, Box(0, 195, 15, 199)},
           Case{"Down at the bottom", Box(0, 195, 15, 199), kKeyDown, 0, 0, Box(0, 195, 15, 199)},
           Case{"Left fast from 8", Box(8, 0, 23, 4, 16, 10), kKeyLeft, 0, 0,
                Box(8, 0, 23, 4, 16, 10)},
           Case{"Left normal from 8", Box(8, 0, 23, 4), kKeyLeft, 0, 0, kStart},
           Case{"Up from 3", Box(0, 3, 15, 7), kKeyUp, 0, 0, Box(0, 3, 15, 7)},
           Case{"Up from 5", Box(0, 5, 15, 9), kKeyUp, 0, 0, kStart},
           Case{"whole screen Left", whole, kKeyLeft, 0, 0, whole},
           Case{"whole screen Right", whole, kKeyRight, 0, 0, whole},
           Case{"whole screen Up", whole, kKeyUp, 0, 0, whole},
           Case{"whole screen Down", whole, kKeyDown, 0, 0, whole},
           Case{"F8 fast", kStart, kKeyF8, 0, 0, Box(0, 0, 15, 4, 16, 10)},
           Case{"F7 slow", kStart, kKeyF7, 0, 0, Box(0, 0, 15, 4, 2, 1)},
           Case{"F6 normal", Box(0, 0, 15, 4, 2, 1), kKeyF6, 0, 0, kStart},
           Case{"Esc", kStart, 27, 0, 0, kStart},
           Case{"Enter", kStart, kKeyEnter, 0, 0, kStart},
           Case{"Home", kStart, -71, 0, 0, kStart},
           Case{"F1", kStart, -59, 0, 0, kStart},
       }) {
    ZoomBox box = c.before;
    ApplyBoxKey(box, c.key, c.dx, c.dy);
    EXPECT_TRUE(Same(box, c.after)) << c.what << ": " << box.x1 << "," << box.y1 << " to " << box.x2
                                    << "," << box.y2 << " step " << box.stepX << "," << box.stepY;
  }
}

TEST(ApplyBoxKey, ThirtyNinePressesOfF10FillTheScreen) {
  // Width and height fill up at the same press: 16 + 39 * 16 = 640 and 5 + 39 * 5 = 200.
  ZoomBox box = kStart;
  for (int i = 0; i < 39; ++i) ApplyBoxKey(box, kKeyF10, 16, 5);
  EXPECT_TRUE(Same(box, Box(0, 0, 639, 199)));
  ApplyBoxKey(box, kKeyF10, 16, 5);
  EXPECT_TRUE(Same(box, Box(0, 0, 639, 199)));
  for (int i = 0; i < 39; ++i) ApplyBoxKey(box, kKeyF9, -16, -5);
  EXPECT_TRUE(Same(box, kStart));
}

TEST(PlaceBox, TopLeftAtThePointerEvenAndTheWholeBoxOnTheScreen) {
  struct Case {
    ZoomBox before;
    int16_t x, y;
    ZoomBox after;
  };
  const ZoomBox whole = Box(0, 0, 639, 199);
  // x is lowered to an even column and y is taken as it is, then the corner is pulled back until
  // the box fits. A box 48 wide can start at 640 - 48 = 592 at most, so 630 and 593 both give 592.
  // The whole screen fits only at (0, 0). The row with steps 2 and 1 shows that the speed is kept.
  for (const Case& c : {
           Case{kStart, 100, 50, Box(100, 50, 115, 54)},
           Case{kStart, 101, 51, Box(100, 51, 115, 55)},
           Case{kStart, 0, 0, kStart},
           Case{kStart, 624, 195, Box(624, 195, 639, 199)},
           Case{kStart, 639, 199, Box(624, 195, 639, 199)},
           Case{kStart, 625, 196, Box(624, 195, 639, 199)},
           Case{Box(0, 0, 47, 14, 2, 1), 630, 190, Box(592, 185, 639, 199, 2, 1)},
           Case{Box(0, 0, 47, 14), 593, 10, Box(592, 10, 639, 24)},
           Case{whole, 300, 100, whole},
       }) {
    ZoomBox box = c.before;
    PlaceBox(box, c.x, c.y);
    EXPECT_TRUE(Same(box, c.after)) << c.x << "," << c.y << ": " << box.x1 << "," << box.y1
                                    << " to " << box.x2 << "," << box.y2;
  }
}

TEST(BoxKeyOfMouse, WheelSizesRightButtonAccepts) {
  using enum MouseAction;
  struct Case {
    MouseEvent event;
    int16_t key;
  };
  // 0 stands for no key. It is the result for the left button, and for the release of the right
  // one, so that a right click accepts once and not twice.
  for (const Case& c : {
           Case{{WheelUp}, kKeyF10},
           Case{{WheelDown}, kKeyF9},
           Case{{Press, MouseButton::Right, 5, 5}, kKeyEnter},
           Case{{Release, MouseButton::Right, 5, 5}, 0},
           Case{{Press, MouseButton::Left, 5, 5}, 0},
           Case{{Drag, MouseButton::Left, 5, 5}, 0},
       }) {
    EXPECT_EQ(BoxKeyOfMouse(c.event), c.key) << static_cast<int>(c.event.action);
  }
}

TEST(RegionFromBox, CentreAndHeightOfTheBoxPixels) {
  struct Case {
    double cx, cy, height;
    ZoomBox box;
    double new_cx, new_cy, new_height;
  };
  // The exact doubles of the arithmetic in its order.
  for (const Case& c : {
           Case{-0.5, 0, 2, kStart, -1.7999999999999998, 0.975, 0.05},
           Case{-0.5, 0, 2, Box(320, 100, 383, 119), -0.3666666666666667, -0.10000000000000009,
                0.2},
           Case{-0.5, 0, 2, Box(0, 0, 639, 199), -0.5, 0, 2},
           Case{-0.743643887037151, 0.13182590420533, 1.23e-5, Box(100, 35, 163, 54),
                -0.743648704537151, 0.13182928670533, 1.23e-06},
       }) {
    // The edges must belong to the same region as cx, cy and Height. For -0.5, 0 and 2 they are
    // -1.833333 and 1; the start box, centred at column 8 and row 2.5, then gives -1.833333 +
    // 8/240 = -1.8 and 1 - 0.025 = 0.975.
    ProgramState state;
    state.cx = c.cx;
    state.cy = c.cy;
    state.Height = c.height;
    state.LeftEdge = c.cx - 2 * c.height / 3;
    state.TopEdge = c.height / 2 + c.cy;
    RegionFromBox(state, c.box);
    // EXPECT_EQ compares doubles exactly, so regrouping the arithmetic can fail here even where
    // the formula stays mathematically the same.
    EXPECT_EQ(state.cx, c.new_cx) << c.box.x1;
    EXPECT_EQ(state.cy, c.new_cy) << c.box.x1;
    EXPECT_EQ(state.Height, c.new_height) << c.box.x1;
  }
}

}  // namespace
}  // namespace cardioid
