#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontends/tty/cell_painter.h"
#include "frontends/tty/terminal_input.h"

namespace cardioid {

// What the program needs to know of a terminal type.
struct TerminalCaps {
  std::string enter_screen;  // the alternate screen
  std::string leave_screen;
  std::string hide_cursor;
  std::string show_cursor;
  std::string keypad_on;  // keys send the sequences listed in `keys`
  std::string keypad_off;
  std::string beep;  // the bell
  ColorDepth depth = ColorDepth::kAnsi16;
  // Its font draws the quadrant blocks (U+2596-259F); the Linux console's
  // own fonts hold only code page 437's blocks.
  bool quadrants = true;
  std::vector<KeySequence> keys;
};

// The capabilities of the terminal type `term` from terminfo, xterm's where
// terminfo has no entry (a terminal named on another machine, over SSH);
// `colorterm` ($COLORTERM) tells of 24-bit colour. Empty for a terminal that
// cannot place the cursor.
std::optional<TerminalCaps> ReadTerminalCaps(const std::string& term, const std::string& colorterm);

}  // namespace cardioid
