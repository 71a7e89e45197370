#include "frontends/tty/tty_frontend.h"

namespace cardioid {

// Not built yet.
std::unique_ptr<Frontend> MakeTtyFrontend(const std::vector<ScriptItem>&) {
  return nullptr;
}

}  // namespace cardioid
