#include "frontends/sdl/sdl_video.h"

#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/program_exit.h"

namespace cardioid {

namespace {

// Whether the Wayland display named is a socket that is there, looked for
// as libwayland looks (a relative name in XDG_RUNTIME_DIR); libwayland
// itself would print its own error line when it cannot look.
bool WaylandSocketThere(const std::string& display) {
  std::string path = display;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') return false;
    path = std::string(runtime) + "/" + path;
  }
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

std::string StartVideo() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return "";
    return "SDL_VIDEODRIVER=" + Printable(chosen) + ": " + SDL_GetError();
  }
  constexpr std::array<std::pair<const char*, const char*>, 2> kDrivers = {
      {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}}};
  std::string why;
  for (const auto& [driver, variable] : kDrivers) {
    const char* display = std::getenv(variable);
    if (!why.empty()) why += ", ";
    if (display == nullptr || *display == '\0') {
      why += std::string(variable) + " is not set";
      continue;
    }
    const bool wayland = std::strcmp(driver, "wayland") == 0;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if ((!wayland || WaylandSocketThere(display)) && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      return "";
    }
    why += std::string("the display ") + variable + "=" + Printable(display) + " cannot be reached";
  }
  return why;
}

}  // namespace cardioid
