#pragma once

#include "frontends/frontend_module.h"

namespace cardioid {

// The window on a real display: X11, Wayland or the console's own graphics,
// never an offscreen or dummy video driver unless SDL_VIDEODRIVER asks for
// one. When there is none, the frontend is empty and the reason given.
FrontendStart StartSdlFrontend(const FrontendSettings& settings);

}  // namespace cardioid
