#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/pc.h"

namespace cardioid {

struct ScreenAction {
  std::string path;
};
struct PngAction {
  std::string path;
};
// The next key press arrives only after this many looks while working.
struct BusyAction {
  int looks;
};
using ScriptItem = std::variant<KeyPress, ScreenAction, PngAction, BusyAction>;

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses a key script; a malformed item throws ScriptError naming it.
std::vector<ScriptItem> ParseKeyScript(std::string_view script);

}  // namespace cardioid
