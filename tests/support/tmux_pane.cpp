/*
 * Drives a program inside a private tmux server and reads its screen back as cells with PC colour
 * numbers. Every action is a separate tmux client call made through Tmux, which finds the server
 * by its socket name. Capture parses the escape sequences of capture-pane, with ApplySgr carrying
 * the colour state from one sequence to the next. Line builds on Capture, and WaitForLine polls
 * Line, because the program draws in its own time.
 */
#include "support/tmux_pane.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <thread>

#include "frontends/common/cp437.h"
#include "support/child_process.h"
#include "support/session.h"

namespace cardioid::testing {

namespace {

// ANSI numbers its colours red first, the PC blue first.
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The inverse of PcRgb, by exact match only: a shade one step off gives 100.
int PcOfRgb(uint32_t rgb) {
  for (int i = 0; i < 16; ++i) {
    if (PcRgb(i) == rgb) return i;
  }
  return 100;  // not a PC colour
}

int PcOfAnsi(int ansi) {
  // Takes 0 to 15. ANSI 9, bright red, becomes kPcOfAnsi[1] + 8 = 12.
  return ansi < 8 ? kPcOfAnsi[ansi] : kPcOfAnsi[ansi - 8] + 8;
}

// The colour state between two sequences. A low foreground stays in ansi_fg, unresolved, because
// bold may be switched on or off after the colour is set.
struct Attributes {
  int fg = -1;
  int bg = -1;
  bool rgb = false;
  bool bold = false;
  int ansi_fg = -1;  // a low ANSI foreground, brightened by bold
};

// Applies the parameters between "ESC [" and "m" to `a`; what they don't mention stays as it was.
void ApplySgr(const std::string& params, Attributes& a) {
  std::vector<int> codes;
  std::size_t start = 0;
  // The comparison includes the end, so an empty parameter counts as 0: "" gives one code 0, a
  // reset, and "1;" gives 1 and 0.
  while (start <= params.size()) {
    const std::size_t end = std::min(params.find(';', start), params.size());
    codes.push_back(end > start ? std::stoi(params.substr(start, end - start)) : 0);
    start = end + 1;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) {
      a = Attributes{};
    } else if (c == 1) {
      a.bold = true;
    } else if (c == 22) {
      a.bold = false;
    } else if (c >= 30 && c <= 37) {
      a.ansi_fg = c - 30;
      a.rgb = false;
    } else if (c >= 90 && c <= 97) {
      a.ansi_fg = -1;
      a.fg = PcOfAnsi(c - 90 + 8);
      a.rgb = false;
    } else if (c == 39) {
      a.ansi_fg = -1;
      a.fg = -1;
      a.rgb = false;
    } else if (c >= 40 && c <= 47) {
      a.bg = PcOfAnsi(c - 40);
    } else if (c >= 100 && c <= 107) {
      a.bg = PcOfAnsi(c - 100 + 8);
    } else if (c == 49) {
      a.bg = -1;
    } else if ((c == 38 || c == 48) && i + 1 < codes.size()) {
      // 100 marks a colour outside the sixteen. For example, 38;2;170;0;0 is 0xAA0000 and gives PC
      // colour 4, as does 38;5;1. Advancing `i` past the operands keeps them from being read as
      // codes of their own.
      int color = 100;
      const bool rgb = codes[i + 1] == 2;
      if (rgb && i + 4 < codes.size()) {
        color =
            PcOfRgb(static_cast<uint32_t>(codes[i + 2] << 16 | codes[i + 3] << 8 | codes[i + 4]));
        i += 4;
      } else if (codes[i + 1] == 5 && i + 2 < codes.size()) {
        color = codes[i + 2] < 16 ? PcOfAnsi(codes[i + 2]) : 100;
        i += 2;
      }
      if (c == 38) {
        a.fg = color;
        a.ansi_fg = -1;
        a.rgb = rgb;
      } else {
        a.bg = color;
      }
    }
  }
}

}  // namespace

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The whole setup goes to tmux in one call, its commands separated by ";" arguments. The terminal
// type is set ahead of new-session, because a window takes it when it is created.
TmuxPane::TmuxPane(const std::string& command, const std::filesystem::path& dir, int cols, int rows,
                   const std::string& term) {
  static int count = 0;
  // The process id separates test processes running side by side, the counter the panes within
  // one.
  socket_ = "cardioid-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  // A second window is the current one, so that tmux notes the bell of the
  // first.
  Tmux({"start-server", ";", "set", "-g", "default-terminal", term, ";", "new-session", "-d", "-x",
        std::to_string(cols), "-y", std::to_string(rows), "-c", dir.string(), command, ";",
        "new-window", "sleep 1000"});
  // The directory of the socket is tmux's choice, so it is asked for while the server still runs.
  socket_path_ = Format("#{socket_path}");
}

// The server leaves its socket behind when killed: it goes too.
TmuxPane::~TmuxPane() {
  Tmux({"kill-server"});
  // The check on the name leaves other files alone if Format returned something else, such as
  // nothing because the server never started.
  if (socket_path_.ends_with("/" + socket_)) unlink(socket_path_.c_str());
}

std::string TmuxPane::Tmux(const std::vector<std::string>& args) const {
  // An empty configuration keeps the user's own key bindings and window numbering out of the
  // tests.
  std::vector<std::string> argv = {"tmux", "-u", "-f", "/dev/null", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options;
  options.err = kDiscard;
  options.env = {{"LANG", "C.UTF-8"}};
  // Inside a developer's own tmux the test server must still be its own.
  options.unset = {"TMUX"};
  return RunForOutput(argv, options).out;
}

void TmuxPane::Keys(const std::vector<std::string>& keys) const {
  // Window 0 runs the command. It has to be named, since the current window is the sleeping one.
  std::vector<std::string> args = {"send-keys", "-t", ":0"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxPane::Type(const std::string& text) const {
  // With -l a text such as "Enter" is typed letter by letter instead of pressing the key, and --
  // lets the text begin with a dash.
  Tmux({"send-keys", "-t", ":0", "-l", "--", text});
}

void TmuxPane::Bytes(const std::string& bytes) const {
  std::vector<std::string> args = {"send-keys", "-t", ":0", "-H"};
  for (const char c : bytes) {
    char hex[3];
    // Where char is signed, 0x9B without the cast would print as ffffff9b and be cut to ff.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    args.emplace_back(hex);
  }
  Tmux(args);
}

void TmuxPane::Resize(int cols, int rows) const {
  Tmux({"resize-window", "-t", ":0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string TmuxPane::Format(const std::string& format) const {
  std::string out = Tmux({"display-message", "-t", ":0", "-p", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::vector<PaneCell>> TmuxPane::Capture() const {
  // -e keeps the colours and -N the trailing spaces, so that blank cells at the end of a row keep
  // their background.
  const std::string text = Tmux({"capture-pane", "-t", ":0", "-p", "-e", "-N"});
  std::vector<std::vector<PaneCell>> rows(1);
  // Declared outside the loop because colours carry over from one row to the next.
  Attributes a;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      rows.emplace_back();
      ++i;
    } else if (byte == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      // capture-pane -e writes colours only.
      const std::size_t end = text.find('m', i + 2);
      if (end == std::string::npos) break;
      ApplySgr(text.substr(i + 2, end - i - 2), a);
      i = end + 1;
    } else {
      // Decodes one UTF-8 character: the lead byte gives the length and the top bits, each further
      // byte six more. E2 94 80 goes from 0x02 to 0x94 to 0x2500.
      char32_t c = byte;
      std::size_t length = 1;
      if (byte >= 0xF0) {
        c = byte & 0x07, length = 4;
      } else if (byte >= 0xE0) {
        c = byte & 0x0F, length = 3;
      } else if (byte >= 0xC0) {
        c = byte & 0x1F, length = 2;
      }
      for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
      i += length;
      // Bold brightens only a low ANSI foreground: red, 1, becomes PcOfAnsi(9) = 12. Bright,
      // indexed, RGB and default colours stay as they are.
      const int fg = a.ansi_fg >= 0 ? PcOfAnsi(a.ansi_fg + (a.bold ? 8 : 0)) : a.fg;
      rows.back().push_back(PaneCell{c, fg, a.bg, a.rgb});
    }
  }
  return rows;
}

std::string CellText(const std::vector<PaneCell>& row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) {
    // Columns past the end of the row read as spaces, so the result has `length` characters
    // however short the row is.
    AppendUtf8(out, c - 1 < static_cast<int>(row.size()) ? row[c - 1].ch : U' ');
  }
  return out;
}

std::string TmuxPane::Line(int row) const {
  const auto rows = Capture();
  // A row below the captured ones is empty text and not an error, so WaitForLine can go on
  // polling.
  if (row > static_cast<int>(rows.size())) return "";
  std::string line = CellText(rows[row - 1], 1, static_cast<int>(rows[row - 1].size()));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

bool TmuxPane::WaitUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tested before the clock, so it runs at least once even with a zero timeout,
    // and once more after the sleep that passes the end.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxPane::WaitForLine(int row, const std::string& starts_with) const {
  return WaitUntil([&] { return Line(row).starts_with(starts_with); });
}

}  // namespace cardioid::testing
