// Where the program shows itself when it starts: each combination of a
// display (none, one that cannot be reached, a real one), a terminal or
// not, and the frontend asked for either reaches the expected frontend or
// ends at once with a message naming the cause.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/session.h"
#include "support/tmux_pane.h"
#include "x_display.h"

namespace cardioid::testing {
namespace {

constexpr auto kLimit = std::chrono::seconds(5);
// A display number no X server of these tests takes.
constexpr const char* kUnreachable = ":987";

struct Ending {
  std::string frontend;           // "sdl" or "tty" when one ran, else empty
  bool window_libraries = false;  // SDL or X11 were loaded
  int status = -1;
  std::string error;
};

// The frontend module a running process has loaded, and whether it has
// loaded the window's libraries.
void LookAtMaps(pid_t pid, Ending& ending) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::ostringstream text;
  text << maps.rdbuf();
  const std::string loaded = text.str();
  for (const char* frontend : {"sdl", "tty"}) {
    if (loaded.find(std::string("/cardioid-") + frontend + ".so") != std::string::npos) {
      ending.frontend = frontend;
    }
  }
  ending.window_libraries =
      loaded.find("libSDL2") != std::string::npos || loaded.find("libX11") != std::string::npos;
}

// Starts cardioid with `args` in an environment that has only the display
// given (none when empty), in a tmux pane or with standard input and output
// not a terminal; once its frontend is up, sends it `signal`.
Ending Start(const std::string& display, bool terminal, const std::string& args, int signal,
             const std::string& term = "") {
  Session session;
  std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy";
  if (!display.empty()) line += " DISPLAY=" + display;
  if (!term.empty()) line += " TERM=" + term;
  line += " sh -c 'echo $$ > pid; exec \"$@\"' sh " + ShellQuote(CardioidBinary()) + " " + args +
          " --keys '{screen ready.json}'" + (terminal ? "" : " < /dev/null > out") +
          " 2> err; echo $? > status";
  std::optional<TmuxPane> pane;
  pid_t shell = -1;
  if (terminal) {
    pane.emplace(line, session.Dir());
  } else {
    SpawnOptions options;
    options.dir = session.Dir();
    shell = Spawn({"/bin/sh", "-c", line}, options);
  }
  const auto ended = [&] {
    return session.Exists("status") && session.ReadFile("status").ends_with("\n");
  };
  Ending ending;
  const bool started = PollFor([&] { return session.Exists("ready.json") || ended(); }, kLimit);
  if (started && !ended()) {
    const pid_t pid = std::stoi(session.ReadFile("pid"));
    LookAtMaps(pid, ending);
    kill(pid, signal);
  }
  const bool done = PollFor(ended, kLimit);
  if (shell > 0) WaitFor(shell);
  EXPECT_TRUE(started && done) << "still running after " << kLimit.count() << " s";
  if (done) ending.status = std::stoi(session.ReadFile("status"));
  if (session.Exists("err")) ending.error = session.ReadFile("err");
  return ending;
}

struct Case {
  bool terminal;
  const char* args;
  const char* reaches;  // the frontend, or empty when it ends at once
  const char* message;  // when it ends: part of the message
};

// Runs the cases on one display, signalling the frontends that start with
// SIGINT and SIGTERM in turn.
void Expect(const std::string& display, const std::vector<Case>& cases) {
  int signal = SIGINT;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal" : "no terminal") + ", '" + c.args + "'");
    const Ending ending = Start(display, c.terminal, c.args, signal);
    EXPECT_EQ(ending.frontend, c.reaches);
    if (*c.reaches != '\0') {
      EXPECT_EQ(ending.status, 128 + signal) << ending.error;
      signal = signal == SIGINT ? SIGTERM : SIGINT;
    } else {
      EXPECT_EQ(ending.status, 1);
      EXPECT_NE(ending.error.find(c.message), std::string::npos) << ending.error;
    }
    // The terminal needs none of the window's libraries when there is no
    // display to try.
    if (display.empty()) {
      EXPECT_FALSE(ending.window_libraries);
    }
  }
}

constexpr const char* kNotATerminal = "standard input and output are not both a terminal";

TEST(FrontendChoice, WithoutADisplay) {
  Expect("", {
                 {true, "", "tty", ""},
                 {true, "--frontend sdl", "", "cannot open the window: DISPLAY is not set"},
                 {true, "--frontend tty", "tty", ""},
                 {false, "", "", "nowhere to show the program: no display"},
                 {false, "--frontend sdl", "", "cannot open the window: DISPLAY is not set"},
                 {false, "--frontend tty", "", kNotATerminal},
             });
}

TEST(FrontendChoice, WithADisplayThatCannotBeReached) {
  const std::string unreachable =
      std::string("the display DISPLAY=") + kUnreachable + " cannot be reached";
  Expect(kUnreachable, {
                           {true, "", "tty", ""},
                           {true, "--frontend sdl", "", unreachable.c_str()},
                           {true, "--frontend tty", "tty", ""},
                           {false, "", "", unreachable.c_str()},
                           {false, "--frontend sdl", "", unreachable.c_str()},
                           {false, "--frontend tty", "", kNotATerminal},
                       });
}

// A stale WAYLAND_DISPLAY: the program says the display cannot be reached,
// and no library adds lines of its own, whether XDG_RUNTIME_DIR is unset or
// has no such socket.
TEST(FrontendChoice, AStaleWaylandDisplayBringsOnlyTheProgramsLines) {
  Session session;
  const std::vector<std::string> runtimes = {"-u XDG_RUNTIME_DIR",
                                             "XDG_RUNTIME_DIR=" + session.Dir().string()};
  for (const std::string& runtime : runtimes) {
    SCOPED_TRACE(runtime);
    const std::string line = "env -u DISPLAY -u SDL_VIDEODRIVER " + runtime +
                             " WAYLAND_DISPLAY=wayland-gone " + ShellQuote(CardioidBinary()) +
                             " --keys q < /dev/null > /dev/null 2> err";
    SpawnOptions options;
    options.dir = session.Dir();
    EXPECT_EQ(WaitFor(Spawn({"/bin/sh", "-c", line}, options)), 1);
    const std::string error = session.ReadFile("err");
    EXPECT_TRUE(
        error.starts_with("cardioid: nowhere to show the program: DISPLAY is not set, the "
                          "display WAYLAND_DISPLAY=wayland-gone cannot be reached"))
        << error;
    EXPECT_EQ(error.find("XDG_RUNTIME_DIR"), std::string::npos) << error;
  }
}

TEST(FrontendChoice, WithADisplay) {
  const XDisplay display;
  Expect(display.Name(), {
                             {true, "", "sdl", ""},
                             {true, "--frontend sdl", "sdl", ""},
                             {true, "--frontend tty", "tty", ""},
                             {false, "", "sdl", ""},
                             {false, "--frontend sdl", "sdl", ""},
                             {false, "--frontend tty", "", kNotATerminal},
                         });
}

TEST(FrontendChoice, ATerminalThatCannotAddressTheCursorIsNamed) {
  for (const char* args : {"", "--frontend tty"}) {
    const Ending ending = Start("", true, args, SIGTERM, "dumb");
    EXPECT_EQ(ending.status, 1);
    EXPECT_EQ(ending.error,
              "cardioid: cannot use the terminal: the terminal type TERM=dumb cannot address the "
              "cursor\n");
  }
}

// A headless session loads neither the window's libraries nor the
// terminal's.
TEST(FrontendChoice, HeadlessLoadsNoFrontendLibraries) {
  const Session session;
  const std::string command = "cd " + ShellQuote(session.Dir().string()) + " && LD_DEBUG=libs " +
                              ShellQuote(CardioidBinary()) + " --headless --keys q 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string loaded;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) loaded.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  ASSERT_NE(loaded.find("libstdc++"), std::string::npos) << "LD_DEBUG showed nothing";
  for (const char* library :
       {"cardioid-", "libSDL2", "libX11", "libwayland", "libchafa", "libglib", "libtinfo"}) {
    EXPECT_EQ(loaded.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace cardioid::testing
