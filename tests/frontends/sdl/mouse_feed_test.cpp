/*
 * Checks how window pixels become PC mouse positions and how SDL mouse events become entries in
 * the PC's mouse queue. The position mapping is tested first against worked points, then pixel by
 * pixel against what StretchedPicture draws, so pointer and picture cannot drift apart. The last
 * test feeds hand-built events through FeedMouse with a fixed monitor box and reads the result
 * back with PollMouse.
 */
#include "frontends/sdl/mouse_feed.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/null_frontend.h"

namespace cardioid {
namespace {

TEST(PcPointAt, ThroughTheMonitorsScaleAndNothingOutsideIt) {
  struct Case {
    PixelBox monitor;
    int x, y;
    bool graphics;
    std::optional<PcPoint> point;
  };
  const PixelBox triple{40, 30, 1920, 1440};  // 3 x 640 x 480 in a 2000 x 1500 window
  const PixelBox odd{0, 10, 800, 600};        // not a whole multiple
  // Graphics points count from 0 and text cells from 1. A window pixel is judged by its centre:
  // row 367 of triple gives 367.5 * 200 / 1440 = 51.04, so 51, where 367 / 7.2 rounded down would
  // give 50. The left and top edges belong to the monitor; x + width and y + height are already
  // outside.
  for (const Case& c : {
           Case{triple, 40, 30, true, PcPoint{0, 0}},
           Case{triple, 40 + 302, 30 + 363, true, PcPoint{100, 50}},
           Case{triple, 40 + 302, 30 + 367, true,
                PcPoint{100, 51}},  // nearest row 51 is drawn here
           Case{triple, 40 + 1919, 30 + 1439, true, PcPoint{639, 199}},
           Case{triple, 40, 30, false, PcPoint{1, 1}},
           Case{triple, 40 + 23, 30 + 57, false, PcPoint{1, 1}},
           Case{triple, 40 + 24, 30 + 58, false, PcPoint{2, 2}},
           Case{triple, 40 + 1919, 30 + 1439, false, PcPoint{80, 25}},
           Case{triple, 39, 100, true, std::nullopt},
           Case{triple, 100, 29, false, std::nullopt},
           Case{triple, 40 + 1920, 100, true, std::nullopt},
           Case{triple, 100, 30 + 1440, false, std::nullopt},
           Case{odd, 799, 609, true, PcPoint{639, 199}},
           Case{odd, 400, 310, true, PcPoint{320, 100}},
           Case{odd, 400, 310, false, PcPoint{41, 13}},
           Case{odd, 400, 9, true, std::nullopt},
       }) {
    EXPECT_EQ(PcPointAt(c.monitor, c.x, c.y, c.graphics), c.point)
        << c.x << "," << c.y << (c.graphics ? " graphics" : " text");
  }
}

// Every window pixel maps to the PC position whose pixel the window draws
// there: a picture whose colours spell their own positions, stretched.
TEST(PcPointAt, IsWhatTheStretchedPictureShowsUnderThePointer) {
  for (const bool graphics : {true, false}) {
    // Text is 25 rows of 16 lines, hence 400; graphics has 200 rows.
    const int height = graphics ? 200 : 400;
    Picture picture{640, height, std::vector<uint8_t>(640 * height * 3)};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < 640; ++x) {
        uint8_t* p = &picture.rgb[(y * 640 + x) * 3];
        // A graphics column needs more than one byte, so red holds the low part and green the high
        // part: 639 is 0x27F, stored as 0x7F and 2. Text columns end at 80 and fit in red alone.
        p[0] = static_cast<uint8_t>(graphics ? x & 0xFF : x / 8 + 1);
        p[1] = static_cast<uint8_t>(graphics ? x >> 8 : 0);
        p[2] = static_cast<uint8_t>(graphics ? y : y / 16 + 1);
      }
    }
    // Each box starts at 0, 0, so a window position is also an index into the drawn pixels.
    for (const PixelBox monitor :
         {PixelBox{0, 0, 640, 480}, PixelBox{0, 0, 853, 640}, PixelBox{0, 0, 1000, 750}}) {
      const StretchedPicture stretched(640, height, monitor.width, monitor.height);
      std::vector<uint32_t> out(static_cast<std::size_t>(monitor.width) * monitor.height);
      stretched.Draw(picture, monitor, out.data(), monitor.width);
      int wrong = 0;
      for (int y = 0; y < monitor.height; ++y) {
        for (int x = 0; x < monitor.width; ++x) {
          const uint32_t shown = out[static_cast<std::size_t>(y) * monitor.width + x];
          // Undoes the packing above; the bits above red must be zero, or they would spoil the
          // column.
          const PcPoint expected{static_cast<int16_t>((shown >> 16) | (shown >> 8 & 0xFF) << 8),
                                 static_cast<int16_t>(shown & 0xFF)};
          // An empty result differs from any point, so it counts as wrong too.
          wrong += PcPointAt(monitor, x, y, graphics) != expected;
        }
      }
      EXPECT_EQ(wrong, 0) << monitor.width << (graphics ? " graphics" : " text");
    }
  }
}

SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The state is a mask of the buttons held during the move, not a button number as in Button.
SDL_Event Motion(Uint32 state, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.state = state;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Wheel(int y, bool flipped = false) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

TEST(FeedMouse, ButtonsMovesWithTheLeftButtonAndWheelNotches) {
  testing::NullFrontend frontend;
  Pc pc(frontend);
  // The expected positions are graphics pixels, so the mode must be set before the events are fed.
  pc.ScreenMode(kModeEga);
  const PixelBox monitor{0, 0, 1280, 960};
  using enum MouseAction;
  constexpr MouseButton kLeft = MouseButton::Left;
  // At 2 x 4.8 window pixels per PC pixel, 210, 490 becomes 105, 102. The middle button gives
  // nothing, two notches give two events, a flipped wheel reverses direction, and zero notches
  // give none.
  for (const SDL_Event& e : {
           Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 480),
           Motion(SDL_BUTTON_LMASK, 202, 485),
           Motion(0, 300, 300),                 // no button held
           Motion(SDL_BUTTON_RMASK, 300, 300),  // only the right one
           Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 210, 490),
           Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10),
           Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1279, 959),
           Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1280, 959),  // outside
           Wheel(2),
           Wheel(1, true),
           Wheel(0),
       }) {
    FeedMouse(e, monitor, pc);
  }
  // Polling until the queue is empty also catches surplus events and checks their order.
  std::vector<MouseEvent> events;
  while (const auto event = pc.PollMouse()) events.push_back(*event);
  const std::vector<MouseEvent> expected = {
      {Press, kLeft, 100, 100},
      {Drag, kLeft, 101, 101},
      {Release, kLeft, 105, 102},
      {Press, MouseButton::Right, 639, 199},
      {WheelUp},
      {WheelUp},
      {WheelDown},
  };
  EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace cardioid
