#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/tty/terminal_caps.h"

namespace cardioid {

// The terminal on standard input and output, taken over for the program's
// run: raw keys, mouse reports, the alternate screen, no echo. Its modes are given back when
// the object goes, whatever the way out. Ctrl-C, Ctrl-\, SIGTERM and SIGHUP,
// Ctrl-Z and window size changes are recorded and reported by TakeSignals;
// each of them also ends a Read.
class Terminal {
 public:
  using Clock = std::chrono::steady_clock;

  struct Size {
    int cols;
    int rows;
    int cell_width;  // in pixels; 0 when the terminal does not say
    int cell_height;
  };

  struct Signals {
    int exit = 0;  // the signal that asks the program to end, or 0
    bool resized = false;
    bool suspend = false;    // Ctrl-Z
    bool continued = false;  // continued after being stopped by someone else
  };

  // Null when standard input and output are not a terminal that can place
  // the cursor; WhyNot then says which.
  static std::unique_ptr<Terminal> Open();
  static std::string WhyNot();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const TerminalCaps& Caps() const { return caps_; }
  Size QuerySize() const;

  // Writes everything; a terminal that is gone ends the program.
  void Write(std::string_view bytes);
  // Waits until input or a signal arrives, or until `deadline` (none: no
  // limit), and returns the bytes read, perhaps none.
  std::string Read(std::optional<Clock::time_point> deadline);

  Signals TakeSignals();
  // Gives the terminal back and stops the program as Ctrl-Z asks; takes the
  // terminal again when the program is continued.
  void Suspend();
  // Takes the terminal again after the program was stopped and continued.
  void Resume();
  // Follows a stop or a continue among `signals`: a stop writes `before_stop`
  // (what the screen must lose first) and suspends, a continue resumes.
  // True where the screen must be drawn afresh: resized, stopped or continued.
  bool FollowStops(const Signals& signals, std::string_view before_stop);

 private:
  Terminal(TerminalCaps caps, int wake_read);
  void Enter();
  void Leave() noexcept;

  static constexpr std::array<int, 7> kSignals = {SIGINT,   SIGTERM, SIGHUP, SIGQUIT,
                                                  SIGWINCH, SIGTSTP, SIGCONT};

  TerminalCaps caps_;
  termios saved_{};
  int wake_read_;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace cardioid
