#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontends/common/key_script.h"
#include "platform/pc.h"

namespace cardioid {

// What the command line tells the window or the terminal.
struct FrontendSettings {
  // Typed as if by the user; then the keyboard is the user's.
  std::vector<ScriptItem> script;
  // The window shows whole multiples of 640 x 480 only.
  bool integer_scale = false;
};

// A frontend that started, or why it could not.
struct FrontendStart {
  std::unique_ptr<Frontend> frontend;
  std::string why_not;
};

// The window and the terminal are shared modules that the program loads only
// when it shows itself through them, so that other sessions never load their
// libraries. Each module defines a FrontendModule under the C name below;
// everything else it uses it takes from the executable.
struct FrontendModule {
  FrontendStart (*start)(const FrontendSettings& settings);
};
inline constexpr const char* kFrontendModuleSymbol = "cardioid_frontend_module";

}  // namespace cardioid
