/*
 * Turns characters and key names into the character and scan code pairs that a US PC keyboard
 * delivers. KeyForCharacter settles a few codes with fixed keys first, then maps control codes to
 * letters and looks the others up in kLayout. LetterScanCode goes through that same lookup, and
 * KeyForName uses it for the Alt combinations. No state is kept between calls.
 */
#include "frontends/common/pc_keys.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace cardioid {

namespace {

// Unshifted and shifted characters of each scan code of the US layout.
constexpr std::array<std::pair<std::string_view, uint8_t>, 47> kLayout = {{
    {"1!", 0x02},  {"2@", 0x03}, {"3#", 0x04}, {"4$", 0x05}, {"5%", 0x06},  {"6^", 0x07},
    {"7&", 0x08},  {"8*", 0x09}, {"9(", 0x0A}, {"0)", 0x0B}, {"-_", 0x0C},  {"=+", 0x0D},
    {"qQ", 0x10},  {"wW", 0x11}, {"eE", 0x12}, {"rR", 0x13}, {"tT", 0x14},  {"yY", 0x15},
    {"uU", 0x16},  {"iI", 0x17}, {"oO", 0x18}, {"pP", 0x19}, {"[{", 0x1A},  {"]}", 0x1B},
    {"aA", 0x1E},  {"sS", 0x1F}, {"dD", 0x20}, {"fF", 0x21}, {"gG", 0x22},  {"hH", 0x23},
    {"jJ", 0x24},  {"kK", 0x25}, {"lL", 0x26}, {";:", 0x27}, {"'\"", 0x28}, {"`~", 0x29},
    {"\\|", 0x2B}, {"zZ", 0x2C}, {"xX", 0x2D}, {"cC", 0x2E}, {"vV", 0x2F},  {"bB", 0x30},
    {"nN", 0x31},  {"mM", 0x32}, {",<", 0x33}, {".>", 0x34}, {"/?", 0x35},
}};

// Keys with character 0 differ by their scan code alone.
constexpr std::array<std::pair<std::string_view, KeyPress>, 24> kNamedKeys = {{
    {"Enter", {13, 0x1C}}, {"Esc", {27, 0x01}}, {"Backspace", {8, 0x0E}}, {"Tab", {9, 0x0F}},
    {"Up", {0, 0x48}},     {"Down", {0, 0x50}}, {"Left", {0, 0x4B}},      {"Right", {0, 0x4D}},
    {"Home", {0, 0x47}},   {"End", {0, 0x4F}},  {"PgUp", {0, 0x49}},      {"PgDn", {0, 0x51}},
    {"Ins", {0, 0x52}},    {"Del", {0, 0x53}},  {"F1", {0, 0x3B}},        {"F2", {0, 0x3C}},
    {"F3", {0, 0x3D}},     {"F4", {0, 0x3E}},   {"F5", {0, 0x3F}},        {"F6", {0, 0x40}},
    {"F7", {0, 0x41}},     {"F8", {0, 0x42}},   {"F9", {0, 0x43}},        {"F10", {0, 0x44}},
}};

}  // namespace

uint8_t LetterScanCode(char letter) {
  return KeyForCharacter(static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(letter))))
      .scan;
}

KeyPress KeyForCharacter(uint8_t ch) {
  switch (ch) {
    case ' ':
      return {ch, 0x39};
    case 8:
      return {ch, 0x0E};
    case 9:
      return {ch, 0x0F};
    case 10:
      return {ch, 0x1C};  // Ctrl+Enter
    case 13:
      return {ch, 0x1C};
    case 27:
      return {ch, 0x01};
    case 127:
      return {ch, 0x0E};  // Ctrl+Backspace
    default:
      break;
  }
  // Ctrl with a letter: 3 becomes 'c' and gets 0x2E. The switch must come first, or 8, 9, 10 and
  // 13 would get the keys of H, I, J and M. The call into LetterScanCode comes back here just
  // once, since a letter's code is above 26.
  if (ch >= 1 && ch <= 26) return {ch, LetterScanCode(static_cast<char>('a' + ch - 1))};
  for (const auto& [chars, scan] : kLayout) {
    // Either character of a pair matches, so 'a' and 'A' both give 0x1E, while ch keeps the case.
    if (chars.find(static_cast<char>(ch)) != std::string_view::npos) return {ch, scan};
  }
  return {ch, 0};  // characters typed with Alt and the keypad have no key of their own
}

std::optional<KeyPress> KeyForName(std::string_view name) {
  for (const auto& [key_name, key] : kNamedKeys) {
    if (name == key_name) return key;
  }
  // Only capitals count: Alt+X gives character 0 with scan code 0x2D, Alt+x gives nothing. The
  // size test keeps name[4] in range.
  if (name.size() == 5 && name.substr(0, 4) == "Alt+" && name[4] >= 'A' && name[4] <= 'Z') {
    return KeyPress{0, LetterScanCode(name[4])};
  }
  return std::nullopt;
}

}  // namespace cardioid
