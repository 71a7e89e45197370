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
using ExploreItem = std::variant<KeyPress, PointerEvent, PngAction, ViewAction>;

// The key script of a headless explorer: the key items of the PC program's
// scripts (characters, {Enter}, {F1}, {key C S}, ...), its mouse items at
// window pixels ({click X Y}, {rclick X Y}, {press X Y}, {release X Y},
// {drag X1 Y1 X2 Y2}), and {Alt+Left}, {Alt+Right}, {move X Y},
// {wheel N X Y}, {rdrag X1 Y1 X2 Y2}, {png FILE}, {view FILE}. A malformed
// item throws ScriptError naming it.
std::vector<ExploreItem> ParseExploreScript(std::string_view script);

}  // namespace cardioid::explore
