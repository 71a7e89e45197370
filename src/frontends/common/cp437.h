#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cardioid {

// The glyph of a code page 437 character as Unicode.
char32_t Cp437ToUnicode(uint8_t ch);
std::optional<uint8_t> UnicodeToCp437(char32_t c);

void AppendUtf8(std::string& out, char32_t c);
// Decodes the character at pos and moves past it; empty for bad UTF-8.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& pos);

}  // namespace cardioid
