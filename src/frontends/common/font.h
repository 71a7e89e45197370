#pragma once

#include <array>
#include <cstdint>

namespace cardioid {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// The 8 x 16 VGA font of Debian's console-data, glyph i for CP437 character i:
// one byte per glyph row, bit 7 the leftmost pixel.
using Font = std::array<std::array<uint8_t, kGlyphHeight>, 256>;

// Loads the font once; a missing or bad font file ends the program with a
// message saying what to install.
const Font& ConsoleFont();

}  // namespace cardioid
