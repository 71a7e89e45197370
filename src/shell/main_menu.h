#pragma once

#include <string>
#include <string_view>

#include "state/program_state.h"

namespace cardioid {

// Prints text at row, column with its first letter in yellow and the rest in
// light blue; leaves the foreground at light cyan.
void DrawMenuItem(Pc& pc, int column, int row, std::string_view text);

// Prints the region line at the cursor (row 2, column 13 on the menu).
void PrintRegionLine(TextScreen& text, const ProgramState& state);

// Draws the main menu and waits for one of its eighteen keys, or a left click
// on a menu line, which stands for the line's key.
std::string ShowMainMenu(Program& p);

}  // namespace cardioid
