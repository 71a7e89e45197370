#pragma once

#include <string>

namespace cardioid {

// Starts SDL's video: with the driver the user chose in SDL_VIDEODRIVER, else
// on the display that DISPLAY or WAYLAND_DISPLAY names. SDL on its own would
// fall back to a driver that shows nothing, or take over the console's
// screen, which may be nobody's. Empty when it started, else why not. The
// program's window and the explorer's start their video so.
std::string StartVideo();

}  // namespace cardioid
