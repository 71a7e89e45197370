// Kept apart from the rest: <term.h> defines a macro for every capability name.
#include "frontends/tty/terminal_caps.h"

#include <term.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "frontends/common/pc_keys.h"

namespace cardioid {

namespace {

// Each second name must be one KeyForName knows, since its result is dereferenced unchecked.
constexpr std::array<std::pair<const char*, const char*>, 21> kKeyCaps = {{
    {"kf1", "F1"},     {"kf2", "F2"},     {"kf3", "F3"},     {"kf4", "F4"},      {"kf5", "F5"},
    {"kf6", "F6"},     {"kf7", "F7"},     {"kf8", "F8"},     {"kf9", "F9"},      {"kf10", "F10"},
    {"kcuu1", "Up"},   {"kcud1", "Down"}, {"kcub1", "Left"}, {"kcuf1", "Right"}, {"khome", "Home"},
    {"kend", "End"},   {"kpp", "PgUp"},   {"knp", "PgDn"},   {"kich1", "Ins"},   {"kdch1", "Del"},
    {"kent", "Enter"},
}};
// Keys without a name of their own: the keypad's middle key and Shift+Tab.
constexpr std::array<std::pair<const char*, KeyPress>, 2> kOtherKeyCaps = {{
    {"kb2", {0, 0x4C}},
    {"kcbt", {0, 0x0F}},
}};

// tigetstr returns null for a capability the entry lacks and -1 for a name that is no string
// capability; both give the fallback.
std::string StringCap(const char* name, const char* fallback) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
  return value;
}

// tigetflag returns 0 when absent and -1 when the name is no boolean, so only a positive value
// counts.
bool FlagCap(const char* name) {
  return tigetflag(name) > 0;
}

TerminalCaps XtermCaps() {
  return {"\x1B[?1049h",   "\x1B[?1049l", "\x1B[?25l",         "\x1B[?25h", "\x1B[?1h\x1B=",
          "\x1B[?1l\x1B>", "\a",          ColorDepth::kAnsi16, true,        {}};
}

}  // namespace

std::optional<TerminalCaps> ReadTerminalCaps(const std::string& term,
                                             const std::string& colorterm) {
  if (term.empty() || term == "dumb") return std::nullopt;
  TerminalCaps caps = XtermCaps();
  // Decided from the name alone, so it holds with or without a terminfo entry.
  caps.quadrants = term != "linux" && !term.starts_with("linux-");
  int status = 0;
  // With a null status pointer, setupterm would print a message and exit the program on an unknown
  // terminal.
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) == 0) {
    if (StringCap("cup", "").empty()) {
      del_curterm(cur_term);
      return std::nullopt;
    }
    // From here a capability the entry lacks becomes empty, not xterm's, so nothing is sent for
    // it.
    caps.enter_screen = StringCap("smcup", "");
    caps.leave_screen = StringCap("rmcup", "");
    caps.hide_cursor = StringCap("civis", "");
    caps.show_cursor = StringCap("cnorm", "");
    caps.keypad_on = StringCap("smkx", "");
    caps.keypad_off = StringCap("rmkx", "");
    caps.beep = StringCap("bel", "\a");
    // Bold brightens the foreground on terminals of 8 colours.
    const bool bold = !StringCap("bold", "").empty();
    // A missing count is negative and falls to the 8-colour cases; 256 gives kAnsi16.
    caps.depth = tigetnum("colors") >= 16 ? ColorDepth::kAnsi16
                 : bold                   ? ColorDepth::kAnsi8
                                          : ColorDepth::kAnsi8NoBold;
    if (FlagCap("RGB") || FlagCap("Tc")) caps.depth = ColorDepth::kDirect;
    const auto add = [&caps](const char* cap, KeyPress key) {
      const std::string bytes = StringCap(cap, "");
      // The decoder looks up only sequences that begin with Esc, so a key sent as a single byte,
      // such as CR for kent, is left to its plain character path.
      if (bytes.size() >= 2 && bytes[0] == '\x1B') caps.keys.push_back({bytes, key});
    };
    for (const auto& [cap, name] : kKeyCaps) add(cap, *KeyForName(name));
    for (const auto& [cap, key] : kOtherKeyCaps) add(cap, key);
    del_curterm(cur_term);
  }
  // Comes last so that it overrides the depth from terminfo and also applies when there is no
  // entry.
  if (colorterm == "truecolor" || colorterm == "24bit") caps.depth = ColorDepth::kDirect;
  return caps;
}

}  // namespace cardioid
