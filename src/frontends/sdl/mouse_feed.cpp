/*
 * Turns the window's SDL mouse events into mouse events of the PC. FeedMouse sorts them by type,
 * PushAt adds a position to button events and drags, and PcPointAt converts window pixels, through
 * the box where the monitor is drawn, to a frame pixel or a text cell. Events outside that box are
 * dropped, and nothing is remembered between events.
 */
#include "frontends/sdl/mouse_feed.h"

#include <cstdlib>

#include "frontends/common/font.h"

namespace cardioid {

namespace {

std::optional<MouseButton> ButtonOf(Uint8 button) {
  if (button == SDL_BUTTON_LEFT) return MouseButton::Left;
  if (button == SDL_BUTTON_RIGHT) return MouseButton::Right;
  return std::nullopt;
}

void PushAt(Pc& pc, MouseAction action, MouseButton button, const PixelBox& monitor, int x, int y) {
  if (const auto at = PcPointAt(monitor, x, y, pc.video.Graphics())) {
    pc.PushMouse({action, button, at->x, at->y});
  }
}

}  // namespace

std::optional<PcPoint> PcPointAt(const PixelBox& monitor, int x, int y, bool graphics) {
  const int dx = x - monitor.x;
  const int dy = y - monitor.y;
  // An empty box also ends here, which keeps StretchedSource from dividing by zero.
  if (dx < 0 || dy < 0 || dx >= monitor.width || dy >= monitor.height) return std::nullopt;
  // The pixel of the picture shown under the pointer: the frame's, or the
  // text screen's drawn in the font.
  if (graphics) {
    return PcPoint{static_cast<int16_t>(StretchedSource(dx, ScreenWidth, monitor.width)),
                   static_cast<int16_t>(StretchedSource(dy, ScreenHeight, monitor.height))};
  }
  const int px = StretchedSource(dx, kTextCols * kGlyphWidth, monitor.width);
  const int py = StretchedSource(dy, kTextRows * kGlyphHeight, monitor.height);
  // Text cells count from 1: with glyphs 8 wide, px 0 to 7 is column 1 and px 639 is column 80.
  return PcPoint{static_cast<int16_t>(px / kGlyphWidth + 1),
                 static_cast<int16_t>(py / kGlyphHeight + 1)};
}

void FeedMouse(const SDL_Event& event, const PixelBox& monitor, Pc& pc) {
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (const auto button = ButtonOf(event.button.button)) {
        PushAt(pc, event.type == SDL_MOUSEBUTTONDOWN ? MouseAction::Press : MouseAction::Release,
               *button, monitor, event.button.x, event.button.y);
      }
      break;
    case SDL_MOUSEMOTION:
      // Motion counts only while the left button is held; the PC gets no event for plain movement.
      if ((event.motion.state & SDL_BUTTON_LMASK) != 0) {
        PushAt(pc, MouseAction::Drag, MouseButton::Left, monitor, event.motion.x, event.motion.y);
      }
      break;
    case SDL_MOUSEWHEEL: {
      // The wheel's event has no position of its own in every SDL 2.
      int x = 0;
      int y = 0;
      SDL_GetMouseState(&x, &y);
      // The position only decides whether the wheel counts; the pushed event carries none.
      if (!PcPointAt(monitor, x, y, pc.video.Graphics())) break;
      // SDL reverses the sign of a flipped wheel, so it is turned back to make positive mean up.
      const int notches =
          event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      const MouseAction action = notches > 0 ? MouseAction::WheelUp : MouseAction::WheelDown;
      // One event may hold several notches, and each is pushed by itself: y = -3 gives three
      // WheelDown events. A purely sideways turn has y = 0 and pushes nothing, whatever action was
      // chosen above.
      for (int i = 0; i < std::abs(notches); ++i) pc.PushMouse({action});
      break;
    }
    default:
      break;
  }
}

}  // namespace cardioid
