#pragma once

#include <optional>
#include <string_view>

#include "platform/pc.h"

namespace cardioid {

// The key press a US PC keyboard gives for a character (codes 1 to 255).
KeyPress KeyForCharacter(uint8_t ch);

// A named key without a character or with a fixed one: Enter, Esc,
// Backspace, Tab, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
// F1 to F10, Alt+A to Alt+Z.
std::optional<KeyPress> KeyForName(std::string_view name);

// The scan code of a letter key, 'a' to 'z'.
uint8_t LetterScanCode(char letter);

}  // namespace cardioid
