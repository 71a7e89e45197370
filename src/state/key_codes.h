#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace cardioid {

// Key codes of the keys without a character, as ReadKeyCode returns them.
inline constexpr int16_t kKeyEnter = 13;
inline constexpr int16_t kKeyF6 = -64;
inline constexpr int16_t kKeyF7 = -65;
inline constexpr int16_t kKeyF8 = -66;
inline constexpr int16_t kKeyF9 = -67;
inline constexpr int16_t kKeyF10 = -68;
inline constexpr int16_t kKeyUp = -72;
inline constexpr int16_t kKeyLeft = -75;
inline constexpr int16_t kKeyRight = -77;
inline constexpr int16_t kKeyDown = -80;

// Waits for a key press and returns its character code, or minus its scan
// code for a key without a character.
int16_t ReadKeyCode(Pc& pc);

}  // namespace cardioid
