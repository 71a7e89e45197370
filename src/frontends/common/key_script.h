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
// {wheel N}: N notches of the mouse wheel, up for N > 0, down for N < 0,
// typed one at a time as if each were an item of its own.
struct WheelAction {
  int notches;
};
using ScriptItem =
    std::variant<KeyPress, MouseEvent, WheelAction, ScreenAction, PngAction, BusyAction>;

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses a key script; a malformed item throws ScriptError naming it. A
// click, a right click and a drag become the button's press, moves and
// release, one item each.
std::vector<ScriptItem> ParseKeyScript(std::string_view script);

}  // namespace cardioid
