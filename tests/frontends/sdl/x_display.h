#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/session.h"

namespace cardioid::testing {

// A virtual X display of its own (Xvfb, no window manager), on a display
// number the server picks free.
class XDisplay {
 public:
  explicit XDisplay(int width = 1400, int height = 1100);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  const std::string& Name() const { return name_; }
  // Runs an X tool (xdotool, import, setxkbmap) on this display; its output.
  std::string Tool(const std::vector<std::string>& args) const;

 private:
  pid_t server_ = -1;
  std::string name_;
};

// A window manager (evilwm) on a display, for what only a window manager
// does, such as full screen; std::runtime_error when it does not start.
class WindowManager {
 public:
  explicit WindowManager(const XDisplay& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t pid_ = -1;
};

// A program with a window on a display, run in a session's directory.
class WindowProgram {
 public:
  // `env` is set after the display and the disk audio driver, over them.
  WindowProgram(const XDisplay& display, const Session& session, const std::string& binary,
                const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env = {});
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  // The program's window, found once it is mapped, and given the focus.
  const std::string& Window();
  // Types a key script's keys as real X key events (characters and named
  // keys such as {Enter} or {Alt+X}; no file actions).
  void Type(const std::string& script);
  // The window's contents.
  Image Shot();
  // Asks the window to close, as a window manager's close button does.
  void Close();
  void Signal(int signal);
  void Pause();   // SIGSTOP
  void Resume();  // SIGCONT
  // Waits for the program to end; its exit status.
  int Wait();
  // What the program wrote to standard error.
  std::string Errors() const { return session_.ReadFile(".window-err"); }
  bool Running();
  pid_t Pid() const { return pid_; }

 private:
  const XDisplay& display_;
  const Session& session_;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string window_;
  int shots_ = 0;
};

// Where the monitor's picture is in a window of width x height: the
// largest 4:3 rectangle that fits, centred.
struct Monitor {
  int left, top, width, height;
};
Monitor MonitorIn(int width, int height);

// The monitor's picture in a window screenshot sampled back to the PC's
// pixels (640 x `height`) at the centre of each; empty when anything
// around it is not black.
Image ScaledBack(const Image& shot, int height);

// Pixels that differ, leaving out the text cell at row, col (1-based) when
// given: the window blinks a cursor there that a headless PNG lacks.
int Differences(const Image& a, const Image& b, int cursor_row = 0, int cursor_col = 0);

// Polls `done` until it holds or `limit` has passed.
bool PollFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace cardioid::testing
