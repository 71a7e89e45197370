#pragma once

#include <string>
#include <variant>

#include "frontends/frontend_module.h"

namespace cardioid {

// Loads the frontend module `name` ("sdl" or "tty"): cardioid-NAME.so beside
// the executable (a build tree), else in the installed library directory.
// The module, or why it cannot be loaded.
std::variant<const FrontendModule*, std::string> LoadFrontendModule(const std::string& name);

// The entry `symbol` of the module cardioid-NAME.so, found as above, or why
// it cannot be loaded.
std::variant<const void*, std::string> LoadModuleEntry(const std::string& name, const char* symbol);

}  // namespace cardioid
