// The explorer in a terminal: cardioid explore in a tmux pane without a
// display, mouse reports and keys sent to it, the pane read back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/session.h"
#include "support/tmux_pane.h"

namespace cardioid::testing {
namespace {

// An SGR mouse report at a cell, 1-based: button code, then 'M' (press or
// move) or 'm' (release).
std::string Sgr(int code, int col, int row, char final = 'M') {
  return "\x1B[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) +
         final;
}

// The explorer as a user starts it where there is no window system, between
// two snapshots of the terminal's modes; the pane stays open after it.
std::string Explore(const std::string& args) {
  return "trap : INT TERM HUP; stty -g > before; sh -c 'echo $$ > pid; exec \"$@\"' sh "
         "env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor " +
         ShellQuote(CardioidBinary()) + " explore " + args +
         " 2> err; echo $? > status; stty -g > after; exec sleep 100";
}

std::string FileText(const Session& session, const std::string& name) {
  return session.Exists(name) ? session.ReadFile(name) : "";
}

// The block symbols the picture's rows (all but the last) show, in 24-bit
// colour.
std::set<char32_t> PictureSymbols(const TmuxPane& pane) {
  std::set<char32_t> symbols;
  const auto rows = pane.Capture();
  for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
    for (const PaneCell& cell : rows[row]) {
      if (cell.rgb) symbols.insert(cell.ch);
    }
  }
  return symbols;
}

// A 100 x 30 pane holds a picture of 100 x 29 cells at 8 x 16 pixels each,
// 800 x 464, and a report at a cell acts at the middle of its pixels: the
// wheel at cell (30, 10) zooms about pixel (236, 152). What a save then
// writes is what a headless run of the same actions at that size writes.
TEST(ExploreTerminal, APictureIsDrawnAndReportsActAtThePixelsUnderTheirCells) {
  Session headless;
  const Result r =
      headless.RunArgs({"explore", "--headless", "--size", "800x464", "--keys",
                        "{wheel 1 236 152}{drag 236 152 316 184}{wheel -1 76 440}{Alt+Left}"
                        "{rdrag 156 72 476 312}{png expected.png}"});
  ASSERT_EQ(r.status, 0) << r.err;

  Session session;
  TmuxPane pane(Explore("-0.5,0,2.5"), session.Dir(), 100, 30);
  ASSERT_TRUE(pane.WaitForLine(30, "Cardioid  -0.5, 0  Height 2.5e0  (F1: keys)")) << pane.Line(30);
  ASSERT_TRUE(pane.WaitUntil([&] { return PictureSymbols(pane).size() >= 8; }));
  EXPECT_EQ(pane.Format("#{alternate_on} #{mouse_button_flag} #{mouse_sgr_flag}"), "1 1 1");

  pane.Bytes(Sgr(64, 30, 10));
  ASSERT_TRUE(pane.WaitUntil([&] {
    return pane.Line(30).find("Height 1.2e0") != std::string::npos;
  })) << pane.Line(30);
  pane.Bytes(Sgr(0, 30, 10) + Sgr(32, 35, 11) + Sgr(32, 40, 12) + Sgr(0, 40, 12, 'm'));
  pane.Bytes(Sgr(65, 10, 28));
  pane.Bytes("\x1B[1;3D");  // Alt+Left: back to before the last zoom
  // A right drag shows its rectangle in white while the button is held,
  // its top side from the cell where it began.
  pane.Bytes(Sgr(2, 20, 5) + Sgr(34, 40, 12) + Sgr(34, 60, 20));
  ASSERT_TRUE(pane.WaitUntil([&] {
    const auto rows = pane.Capture();
    return CellText(rows[4], 20, 3) == "┌──" && CellText(rows[19], 58, 3) == "──┘" &&
           rows[4][20].fg == 15;
  })) << pane.Line(5);
  pane.Bytes(Sgr(2, 60, 20, 'm'));
  // The keys through the terminal's own sequences: F1 shows the help in
  // place of the picture, Esc the picture again.
  pane.Keys({"F1"});
  ASSERT_TRUE(pane.WaitForLine(2, "  Wheel            zoom in or out")) << pane.Line(2);
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Line(2).find("Wheel") == std::string::npos; }));
  pane.Type("s");
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Line(30).starts_with("saved explore-0001.png"); }))
      << pane.Line(30);
  // The same pixels; which views before it the terminal finished, and so
  // which reference orbit it kept, may differ from the script's, and its
  // save says which, for render --from to make it again.
  EXPECT_EQ(session.LoadPng("explore-0001.png"), headless.LoadPng("expected.png"));
  ASSERT_EQ(session.RunArgs({"render", "--from", "explore-0001.png", "-o", "again.png"}).status, 0);
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("explore-0001.png"));

  // A smaller terminal: the status line on its new last row.
  pane.Resize(80, 24);
  EXPECT_TRUE(pane.WaitForLine(24, "saved explore-0001.png  Cardioid")) << pane.Line(24);
}

// Started without a region, the explorer shows its keys until the first
// action. The middle button held zooms in about the pointer's cell, dragged
// goes on about where it is, and stops where its release finds it.
TEST(ExploreTerminal, TheMiddleButtonHeldZoomsAboutThePointerUntilReleased) {
  Session session;
  TmuxPane pane(Explore(""), session.Dir(), 100, 30);
  const std::string start = "Cardioid  -0.5, 0  Height 2.5e0  (F1: keys)";
  ASSERT_TRUE(pane.WaitForLine(30, start)) << pane.Line(30);
  ASSERT_TRUE(pane.WaitForLine(2, "  Wheel            zoom in or out")) << pane.Line(2);
  // Cell (30, 10) is left of and above the centre.
  pane.Bytes(Sgr(1, 30, 10));
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Line(30).find("Height 1") != std::string::npos; }))
      << pane.Line(30);
  // A key after the release: its message shows once the release is taken.
  pane.Bytes(Sgr(33, 31, 10) + Sgr(1, 31, 10, 'm') + "]");
  // (The density doubled is the view's own twice, whichever that is.)
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Line(30).starts_with("colour density "); }));
  const std::string message = pane.Line(30);
  const std::string stopped = message.substr(message.find("  Cardioid") + 2);
  // The picture of the view reached, in place of the help, grows; the view
  // stays.
  ASSERT_TRUE(pane.WaitUntil([&] { return PictureSymbols(pane).size() >= 8; }));
  EXPECT_EQ(pane.Line(2).find("Wheel"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(pane.Line(30).ends_with(stopped)) << pane.Line(30);
  double cx = 0, cy = 0;
  ASSERT_EQ(std::sscanf(stopped.c_str(), "Cardioid  %lf, %lf", &cx, &cy), 2) << stopped;
  EXPECT_LT(cx, -0.5);
  EXPECT_GT(cy, 0);
  pane.Type("q");
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "status") == "0\n"; }));
}

// n searches beside the explorer and goes where a headless n goes.
TEST(ExploreTerminal, NGoesToTheMinibrotItsSearchFinds) {
  Session session;
  TmuxPane pane(Explore("-0.7436438870371587,0.1318259042053,1e-3 --iterations 2000"),
                session.Dir(), 100, 30);
  ASSERT_TRUE(pane.WaitForLine(30, "Cardioid  -0.7436438870371587")) << pane.Line(30);
  pane.Type("n");
  ASSERT_TRUE(pane.WaitForLine(30,
                               "minibrot of period 39, size 2.166e-6  Cardioid  "
                               "-0.743642301657885946..., 0.1318265198125947234992"))
      << pane.Line(30);
  pane.Type("q");
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "status") == "0\n"; }));
}

TEST(ExploreTerminal, TheTerminalIsRestoredOnEveryExit) {
  struct Case {
    const char* name;
    const char* keys;
    int signal;
    int status;
    // A type this machine's terminfo does not know, as one named on another
    // machine over SSH: xterm's sequences are taken.
    const char* term = "tmux-256color";
  };
  for (const Case& c : {Case{"q", "q", 0, 0}, Case{"Ctrl-C", "C-c", 0, 130},
                        Case{"SIGTERM", "", SIGTERM, 143}, Case{"SIGHUP", "", SIGHUP, 129},
                        Case{"q, an unknown terminal type", "q", 0, 0, "xterm-from-afar"}}) {
    SCOPED_TRACE(c.name);
    Session session;
    TmuxPane pane(Explore("--frontend tty"), session.Dir(), 100, 30, c.term);
    ASSERT_TRUE(pane.WaitForLine(30, "Cardioid  -0.5, 0")) << pane.Line(30);
    if (*c.keys != '\0') pane.Keys({c.keys});
    if (c.signal != 0) kill(std::stoi(session.ReadFile("pid")), c.signal);
    ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
    EXPECT_EQ(session.ReadFile("status"), std::to_string(c.status) + "\n");
    EXPECT_EQ(session.ReadFile("after"), session.ReadFile("before"));
    EXPECT_EQ(session.ReadFile("err"), "");
    // Main screen, cursor shown, keypad and mouse reports off.
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} "
                          "#{mouse_standard_flag} #{mouse_button_flag} #{mouse_sgr_flag}"),
              "0 1 0 0 0 0 0");
  }
}

// Where there is no display, nor a terminal on standard input and output,
// the explorer says it has nowhere to be shown; frontends it does not know,
// or two, are refused.
TEST(ExploreTerminal, FrontendsThatCannotBeUsedAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* error;  // its first line
  };
  for (const Case& c : {
           Case{{"explore"},
                1,
                "cardioid: nowhere to show the explorer: no display (DISPLAY and WAYLAND_DISPLAY "
                "are not set), and standard input and output are not both a terminal; --headless "
                "runs it from a key script"},
           Case{{"explore", "--frontend", "tty"},
                1,
                "cardioid: cannot use the terminal: standard input and output are not both a "
                "terminal"},
           Case{{"explore", "--frontend", "x"},
                2,
                "cardioid: --frontend needs sdl, tty or headless: 'x'"},
           Case{{"explore", "--headless", "--frontend=tty", "--size", "8x6"},
                2,
                "cardioid: --headless and --frontend tty cannot both be used"},
       }) {
    SCOPED_TRACE(c.args.back());
    Session session;
    const Result r = session.RunArgsUnder(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"}, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error);
  }
}

}  // namespace
}  // namespace cardioid::testing
