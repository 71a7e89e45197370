#include "frontends/sdl/sdl_frontend.h"

namespace cardioid {

// Not built yet.
std::unique_ptr<Frontend> MakeSdlFrontend(const std::vector<ScriptItem>&) {
  return nullptr;
}

}  // namespace cardioid
