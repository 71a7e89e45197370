#pragma once

#include <functional>
#include <span>
#include <string>
#include <variant>

#include "explore/explore_window.h"

namespace cardioid::explore {

// The window's module, or why it cannot be loaded.
using WindowLoader = std::function<std::variant<const ExploreWindowModule*, std::string>()>;

// cardioid explore [CX,CY,HEIGHT | --from NAME | --from IMAGE.png]
// [--iterations N] [--threads N] [--headless --size WxH --keys SCRIPT |
// --keys-file FILE]: the explorer in a window, or headless through a key
// script. Throws ProgramExit for the exit status.
void ExploreCommand(std::span<const std::string> args, const WindowLoader& window);

}  // namespace cardioid::explore
