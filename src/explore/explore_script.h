#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "explore/explorer.h"
#include "frontends/common/key_script.h"

namespace cardioid::explore {

// {view FILE}: the view as JSON.
struct ViewAction {
  std::string path;
};
// {hold in|out X Y MS}: a button held at window position (X, Y) for MS
// milliseconds of the script's own clock, zooming in or out.
struct HoldAction {
  bool in = true;
  int x = 0;
  int y = 0;
  int ms = 0;
};
inline constexpr int kMaxHoldMs = 3'600'000;
using ExploreItem = std::variant<KeyPress, PointerEvent, PngAction, ViewAction, HoldAction>;

// The key script of a headless explorer: the key items of the PC program's
// scripts (characters, {Enter}, {F1}, {key C S}, ...), its mouse items at
// window pixels ({click X Y}, {rclick X Y}, {press X Y}, {release X Y},
// {drag X1 Y1 X2 Y2}), and {Alt+Left}, {Alt+Right}, {move X Y},
// {wheel N X Y}, {hold in|out X Y MS}, {rdrag X1 Y1 X2 Y2}, {png FILE},
// {view FILE}. A malformed
// item throws ScriptError naming it.
std::vector<ExploreItem> ParseExploreScript(std::string_view script);

}  // namespace cardioid::explore
