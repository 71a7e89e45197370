#pragma once

#include <functional>
#include <span>
#include <string>
#include <variant>

#include "explore/explore_window.h"

namespace cardioid::explore {

// The module cardioid-NAME.so of the window ("explore") or the terminal
// ("explore-tty"), or why it cannot be loaded.
using WindowLoader =
    std::function<std::variant<const ExploreWindowModule*, std::string>(const std::string& name)>;

// cardioid explore [CX,CY,HEIGHT | --from NAME | --from IMAGE.png]
// [--iterations N] [--threads N] [--frontend sdl|tty|headless] [--headless
// --size WxH --keys SCRIPT | --keys-file FILE]: the explorer in a window, in
// the terminal, or headless through a key script. Without a frontend named,
// the window where a display is named, else the terminal. Throws
// ProgramExit for the exit status.
void ExploreCommand(std::span<const std::string> args, const WindowLoader& load);

}  // namespace cardioid::explore
