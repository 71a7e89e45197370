#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cardioid::testing {

// One cell of a tmux pane as capture-pane -e shows it. Colours are PC
// colour numbers, -1 for the terminal's default.
struct PaneCell {
  char32_t ch = ' ';
  int fg = -1;
  int bg = -1;
  bool rgb = false;  // the foreground was given as 24-bit RGB
  bool operator==(const PaneCell&) const = default;
};

// A command running in a tmux pane of its own tmux server, so that tests
// running side by side never meet.
class TmuxPane {
 public:
  // Runs `command` with /bin/sh in `dir`, in a terminal of the given type
  // and size.
  TmuxPane(const std::string& command, const std::filesystem::path& dir, int cols = 100,
           int rows = 30, const std::string& term = "tmux-256color");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // tmux key names: "Enter", "F9", "Up", "Escape", "C-c", or letters.
  void Keys(const std::vector<std::string>& keys) const;
  void Type(const std::string& text) const;
  // Bytes as the terminal sends them to the program, a mouse report say.
  void Bytes(const std::string& bytes) const;
  void Resize(int cols, int rows) const;
  // A tmux format of the pane, such as "#{cursor_x}".
  std::string Format(const std::string& format) const;

  std::vector<std::vector<PaneCell>> Capture() const;
  // The text of a row (1-based), trailing blanks removed.
  std::string Line(int row) const;

  // Polls the pane until `condition` holds; false after `timeout`.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  bool WaitForLine(int row, const std::string& starts_with) const;

 private:
  std::string Tmux(const std::vector<std::string>& args) const;

  std::string socket_;
  std::string socket_path_;  // where tmux made it
};

// What the cells from `col` (1-based) on show, `length` cells long, as UTF-8.
std::string CellText(const std::vector<PaneCell>& row, int col, int length);

// Single quotes for /bin/sh.
std::string ShellQuote(const std::string& text);

}  // namespace cardioid::testing
