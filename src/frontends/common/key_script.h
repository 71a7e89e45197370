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
// Generate looks once per column and Display once per run of its picture,
// and the screen's 640 x 200 pixels hold at most 128,000 runs: a million
// looks outlast any work.
inline constexpr int kMaxBusyLooks = 1'000'000;
struct BusyAction {
  int looks;
};
// {wheel N}: N notches of the mouse wheel, up for N > 0, down for N < 0,
// typed one at a time as if each were an item of its own. A hundred notches
// take the Resize box from its smallest to its largest and the menus from end
// to end; the bound keeps a short script from typing without end.
inline constexpr int kMaxWheelNotches = 100;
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
