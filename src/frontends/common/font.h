#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace cardioid {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// An 8 x 16 font, glyph i for CP437 character i: one byte per glyph row,
// bit 7 the leftmost pixel.
using Font = std::array<std::array<uint8_t, kGlyphHeight>, 256>;

// Reads an 8 x 16 PSF font (PSF1 or PSF2, gzip-compressed or not). A font
// with a Unicode table gives each CP437 character the glyph of its Unicode
// character (blank when it has none); one without is taken to be in CP437
// order, as the PC's own fonts are. The font, or why the file is none.
std::variant<Font, std::string> ReadPsfFont(const std::string& path);

// Makes the font in `path` the one ConsoleFont gives; a file that is no
// such font ends the program with a message saying why (status 1).
void LoadFontFile(const std::string& path);

// The font of the window and of {png}: the one LoadFontFile read, else the
// first console font found where Linux distributions keep them. The first
// call that finds none ends the program with a message naming what it tried.
const Font& ConsoleFont();

}  // namespace cardioid
