/*
 * Starts a private X server and runs a program in it, so that tests can drive a real window and
 * compare its picture. The XDisplay must outlive each WindowProgram, which keeps references to it
 * and to the session. Window() finds and focuses the window on first use; Type(), Shot() and
 * Close() go through it, so callers need not wait for startup themselves. Screenshots can then
 * pass through ScaledBack() to Differences(), while PollFor() is the shared way to wait for
 * another process.
 */
#include "x_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/child_process.h"

// Last, as its macros (None, Status, ...) would break the headers above.
#include <X11/Xlib.h>

namespace cardioid::testing {

namespace {

// Every program here runs on the X display, never on a Wayland one.
SpawnOptions OnX(std::vector<std::pair<std::string, std::string>> env, int out = kInherit,
                 int err = kInherit, const std::filesystem::path& dir = {}) {
  SpawnOptions options;
  options.dir = dir;
  options.out = out;
  options.err = err;
  options.env = std::move(env);
  options.unset = {"WAYLAND_DISPLAY"};
  return options;
}

// The xdotool key names of a key script's named keys.
std::string XKeyName(const std::string& name) {
  static const std::vector<std::pair<std::string, std::string>> kNames = {
      {"Enter", "Return"}, {"Esc", "Escape"}, {"Backspace", "BackSpace"}, {"PgUp", "Prior"},
      {"PgDn", "Next"},    {"Ins", "Insert"}, {"Del", "Delete"}};
  for (const auto& [script, x] : kNames) {
    if (name == script) return x;
  }
  // "Alt+X" becomes "alt+x": given a capital letter, xdotool would press Shift as well.
  if (name.rfind("Alt+", 0) == 0) {
    return "alt+" + std::string(1, static_cast<char>(std::tolower(name[4])));
  }
  return name;  // Tab, Up, Down, Left, Right, Home, End, F1 to F10
}

}  // namespace

XDisplay::XDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Quiet: the server reports every display number it finds taken.
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                   "-noreset"},
                  OnX({}, kDiscard, kDiscard));
  // The server now holds the only write end, so if it dies early the read below returns 0 at once
  // instead of waiting out the poll.
  close(fds[1]);
  pollfd ready{fds[0], POLLIN, 0};
  std::string number;
  // The number may arrive in pieces, and only the line end shows that it is complete: "1" could be
  // the start of "12". The 20 seconds apply to each byte.
  while (number.find('\n') == std::string::npos && poll(&ready, 1, 20'000) == 1) {
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  number.pop_back();  // the line end
  name_ = std::string(":").append(number);
}

XDisplay::~XDisplay() {
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

std::string XDisplay::Tool(const std::vector<std::string>& args) const {
  // A non-zero exit becomes an exception, which Window() relies on to tell that a search found
  // nothing.
  Output result = RunForOutput(args, OnX({{"DISPLAY", name_}}));
  if (result.status != 0) {
    throw std::runtime_error("'" + args[0] + " " + (args.size() > 1 ? args[1] : "") + "' failed");
  }
  return std::move(result.out);
}

WindowProgram::WindowProgram(const XDisplay& display, const Session& session,
                             const std::string& binary, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env)
    : display_(display), session_(session) {
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = session.Path(".window-out").string();
  const std::string err = session.Path(".window-err").string();
  FILE* out_file = fopen(out.c_str(), "w");
  FILE* err_file = fopen(err.c_str(), "w");
  std::vector<std::pair<std::string, std::string>> settings = {
      {"DISPLAY", display.Name()},
      {"SDL_VIDEODRIVER", "x11"},
      {"SDL_AUDIODRIVER", "disk"},
      {"SDL_DISKAUDIOFILE", session.Path("beep.raw").string()}};
  settings.insert(settings.end(), env.begin(), env.end());
  pid_ = Spawn(argv, OnX(std::move(settings), fileno(out_file), fileno(err_file), session.Dir()));
  // The child has its own copies of both descriptors, so the parent's can go.
  fclose(out_file);
  fclose(err_file);
}

WindowProgram::~WindowProgram() {
  // SIGKILL also ends a program that Pause() has stopped, where SIGTERM would stay pending.
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Reaps the program when it has ended. A pid can be waited for successfully just once, so the exit
// status is kept in status_, and a value of 0 or more means already reaped.
bool WindowProgram::Running() {
  if (status_ >= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = ExitStatus(status);
  return false;
}

const std::string& WindowProgram::Window() {
  if (!window_.empty()) return window_;
  PollFor([&] {
    // A program that has ended will show no window, so stop polling now rather than at the limit.
    if (!Running()) return true;
    try {
      const std::string found =
          display_.Tool({"xdotool", "search", "--onlyvisible", "--name", "^Cardioid( |$)"});
      // The search prints one id a line; the first is taken.
      window_ = found.substr(0, found.find('\n'));
    } catch (const std::runtime_error&) {
      // not mapped yet
    }
    return !window_.empty();
  });
  if (window_.empty()) throw std::runtime_error("the program showed no window");
  // Without a window manager nothing else hands out the focus, and xdotool's keys go to the
  // focused window.
  display_.Tool({"xdotool", "windowfocus", window_});
  PollFor([&] { return display_.Tool({"xdotool", "getwindowfocus"}) == window_ + "\n"; });
  return window_;
}

// Plain characters gather in `text` and are sent in one call; a named key flushes them first to
// keep the order. "ab{Enter}{{c" types "ab", presses Return, then types "{c".
void WindowProgram::Type(const std::string& script) {
  Window();
  std::string text;
  const auto flush = [&] {
    // The "--" keeps text such as "-0.75" from being read as an option.
    if (!text.empty()) display_.Tool({"xdotool", "type", "--delay", "15", "--", text});
    text.clear();
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script.compare(i, 2, "{{") == 0) {
      text += '{';
      ++i;
    } else if (script[i] == '{') {
      flush();
      const std::size_t close = script.find('}', i);
      display_.Tool(
          {"xdotool", "key", "--delay", "15", XKeyName(script.substr(i + 1, close - i - 1))});
      i = close;
    } else {
      text += script[i];
    }
  }
  flush();
}

Image WindowProgram::Shot() {
  const std::string name = ".shot-" + std::to_string(shots_++) + ".png";
  display_.Tool({"import", "-window", Window(), "png:" + session_.Path(name).string()});
  Image image = session_.LoadPng(name);
  std::filesystem::remove(session_.Path(name));
  return image;
}

void WindowProgram::Close() {
  Display* x = XOpenDisplay(display_.Name().c_str());
  if (x == nullptr) throw std::runtime_error("cannot open the display");
  XEvent event{};
  event.xclient.type = ClientMessage;
  // xdotool prints window ids in decimal, as stoul reads them.
  event.xclient.window = std::stoul(Window());
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. Closing the
  // connection flushes it out.
  XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(x);
}

void WindowProgram::Signal(int signal) {
  kill(pid_, signal);
}

void WindowProgram::Pause() {
  // A stopped program still counts as Running(), since waitpid is not asked to report stops.
  kill(pid_, SIGSTOP);
}
void WindowProgram::Resume() {
  kill(pid_, SIGCONT);
}

int WindowProgram::Wait() {
  if (!PollFor([&] { return !Running(); })) {
    ADD_FAILURE() << "the program did not end";
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    return -1;
  }
  return status_;
}

Monitor MonitorIn(int width, int height) {
  const int wide = std::min(width, height * 4 / 3);
  // The + 2 rounds to the nearest row. A height of 401 gives wide = 534, and 534 * 3 / 4 would
  // truncate to 400, losing a row; with it, tall is 401.
  const int tall = std::min(height, (wide * 3 + 2) / 4);
  return {(width - wide) / 2, (height - tall) / 2, wide, tall};
}

Image ScaledBack(const Image& shot, int height) {
  const auto [left, top, width, tall] = MonitorIn(shot.width, shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x >= left && x < left + width && y >= top && y < top + tall;
      if (!inside && shot.At(x, y) != 0) return {};
    }
  }
  Image back{640, height, std::vector<uint8_t>(640 * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The centre of pixel x is (x + 1/2) * width / 640, doubled to stay in integers. At width
      // 1280, x = 0 samples column 1 and x = 1 column 3.
      const int sx = left + (2 * x + 1) * width / (2 * 640);
      const int sy = top + (2 * y + 1) * tall / (2 * height);
      const uint8_t* from = &shot.rgb[(static_cast<std::size_t>(sy) * shot.width + sx) * 3];
      std::copy(from, from + 3, &back.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3]);
    }
  }
  return back;
}

int Differences(const Image& a, const Image& b, int cursor_row, int cursor_col) {
  // One more than the pixel count, so a size mismatch exceeds any count that images of a's size
  // could give.
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      // Text cells are 8 x 16 pixels: row 11, col 2 leaves out y 160 to 175 and x 8 to 15. Row 0
      // leaves out nothing.
      const bool cursor = cursor_row > 0 && y / 16 == cursor_row - 1 && x / 8 == cursor_col - 1;
      if (!cursor && a.At(x, y) != b.At(x, y)) ++count;
    }
  }
  return count;
}

bool PollFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it gets at least one try even with a limit of
  // zero. A slow condition can overrun the limit, as it is not interrupted.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace cardioid::testing
