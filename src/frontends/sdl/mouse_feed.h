#pragma once

#include <SDL.h>

#include <optional>

#include "frontends/sdl/monitor_picture.h"
#include "platform/pc.h"

namespace cardioid {

// A position on the PC's screen.
struct PcPoint {
  int16_t x;
  int16_t y;
  bool operator==(const PcPoint&) const = default;
};

// The PC position of window point (x, y) when the PC's screen fills
// `monitor`, as the window stretches it: a pixel (0-639, 0-199) in a
// graphics mode, a column (1-80) and row (1-25) on the text screen; nullopt
// outside the monitor.
std::optional<PcPoint> PcPointAt(const PixelBox& monitor, int x, int y, bool graphics);

// Turns the window's mouse events into the PC's mouse events: the left and
// right buttons, moves with the left button held, the wheel one notch at a
// time. `monitor` is where the PC's screen is, in the window's coordinates
// (those of its mouse events); what happens outside it is ignored.
void FeedMouse(const SDL_Event& event, const PixelBox& monitor, Pc& pc);

}  // namespace cardioid
