// The terminal frontend end to end: cardioid in a tmux pane, keys sent with
// send-keys, the pane read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <set>
#include <thread>

#include "support/child_process.h"
#include "support/session.h"
#include "support/tmux_pane.h"

namespace cardioid {
namespace {

using testing::CellText;
using testing::PaneCell;
using testing::Session;
using testing::ShellQuote;
using testing::TmuxPane;
using Rows = std::vector<std::vector<PaneCell>>;

// cardioid as a user starts it: no window system, `env` the environment.
std::string Cardioid(const std::string& env, const std::string& args = "") {
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM " + env + " " +
         ShellQuote(testing::CardioidBinary()) + " " + args;
}

// Runs a command between two snapshots of the terminal's modes, then keeps
// the pane open. The shell outlives Ctrl-C and the signals sent to cardioid.
std::string Wrapped(const std::string& command) {
  return "trap : INT TERM HUP; stty -g > before; sh -c 'echo $$ > pid; exec \"$@\"' sh " + command +
         " 2> err; echo $? > status; stty -g > after; exec sleep 100";
}

const PaneCell& At(const Rows& rows, int row, int col) {
  static const PaneCell kNone{};
  if (row > static_cast<int>(rows.size())) return kNone;
  const auto& r = rows[row - 1];
  return col > static_cast<int>(r.size()) ? kNone : r[col - 1];
}

// The text of a row (1-based), trailing blanks removed.
std::string Text(const Rows& rows, int row) {
  if (row > static_cast<int>(rows.size())) return "";
  std::string line = CellText(rows[row - 1], 1, static_cast<int>(rows[row - 1].size()));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The first capture for which `condition` holds and in which cardioid has
// painted every cell (a full repaint, after a resize say, starts by clearing
// the terminal); empty when none comes in time.
Rows Painted(const TmuxPane& pane, const std::function<bool(const Rows&)>& condition) {
  Rows rows;
  const bool painted = pane.WaitUntil([&] {
    rows = pane.Capture();
    for (const auto& row : rows) {
      for (const PaneCell& cell : row) {
        if (cell.bg < 0) return false;
      }
    }
    return condition(rows);
  });
  return painted ? rows : Rows{};
}

// As Painted, once the pane is as it was a moment before: a picture drawn.
Rows Settled(const TmuxPane& pane, const std::function<bool(const Rows&)>& condition) {
  Rows last;
  return Painted(pane, [&](const Rows& rows) {
    const bool same = rows == last;
    last = rows;
    if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return same && condition(rows);
  });
}

bool MenuOn(const Rows& rows) {
  return Text(rows, 10) == "Quit" && Text(rows, 11) == ">";
}

std::string FileText(const Session& session, const std::string& name) {
  return session.Exists(name) ? session.ReadFile(name) : "";
}

TEST(TtySession, MenuInEveryColourDepth) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool rgb;
    const char* screen;  // the alternate screen, where the type has one
  };
  for (const Case& c : {Case{"tmux-256color", "truecolor", true, "1"},
                        Case{"tmux-256color", "", false, "1"}, Case{"screen", "", false, "1"},
                        Case{"linux", "", false, "0"}, Case{"vt100", "", false, "0"}}) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colorterm);
    Session session;
    // No --frontend: without a display, the terminal is the default.
    TmuxPane pane(Cardioid(std::string("COLORTERM=") + c.colorterm), session.Dir(), 100, 30,
                  c.term);
    // Settled: every cell's colours are checked, so no capture taken while
    // the rows below the menu are still being painted.
    const Rows rows = Settled(pane, MenuOn);
    ASSERT_FALSE(rows.empty()) << pane.Line(1);
    const char* items[] = {"Work file :",
                           "",
                           "Options for Display",
                           "Display",
                           "Generate",
                           "Change color map",
                           "Files",
                           "Method : cutoff",
                           "Resize Picture",
                           "Quit",
                           ">"};
    for (int row = 1; row <= 11; ++row) {
      EXPECT_EQ(Text(rows, row), items[row - 1]) << row;
      const std::string item = row == 1 ? "Work file : " : row == 8 ? "Method : " : items[row - 1];
      if (item.empty()) continue;
      EXPECT_EQ(At(rows, row, 1).fg, 14) << row;
      EXPECT_EQ(At(rows, row, 1).rgb, c.rgb) << row;
      for (int col = 2; col <= static_cast<int>(item.size()); ++col) {
        EXPECT_EQ(At(rows, row, col).fg, 9) << row << "," << col;
      }
    }
    for (int col = 10; col < 16; ++col) EXPECT_EQ(At(rows, 8, col).fg, 11);  // "cutoff"
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(At(rows, row, col).bg, 0) << row << "," << col;
    }
    // The cursor where the program leaves it, behind the ">".
    EXPECT_TRUE(pane.WaitUntil([&] {
      return pane.Format("#{cursor_x},#{cursor_y},#{cursor_flag},#{alternate_on}") ==
             std::string("1,10,1,") + c.screen;
    }));
  }
}

TEST(TtySession, WorkFileBoxAndRegion) {
  Session session;
  TmuxPane pane(Cardioid("COLORTERM=truecolor", "--frontend tty"), session.Dir());
  ASSERT_FALSE(Painted(pane, MenuOn).empty());
  pane.Keys({"w"});
  std::string top = "╔", bottom = "╚";
  for (int i = 0; i < 26; ++i) top += "═", bottom += "═";
  top += "╗", bottom += "╝";
  const Rows rows = Painted(pane, [&](const Rows& r) { return CellText(r[16], 30, 28) == top; });
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(CellText(rows[17], 30, 28), "║File Name:                ║");
  EXPECT_EQ(CellText(rows[18], 30, 28), bottom);
  EXPECT_TRUE(pane.WaitUntil([&] { return pane.Format("#{cursor_x},#{cursor_y}") == "41,17"; }));

  // Backspace and Left take back one character each, Esc all of them.
  const auto typed = [&](const std::string& text) {
    return !Painted(pane, [&](const Rows& r) { return CellText(r[17], 42, 3) == text; }).empty();
  };
  pane.Type("abx");
  pane.Keys({"BSpace"});
  pane.Keys({"Left"});
  ASSERT_TRUE(typed("a  "));
  pane.Keys({"Escape"});
  ASSERT_TRUE(typed("   "));
  pane.Type("reg");
  pane.Keys({"Enter"});
  const Rows prompt = Painted(pane, [](const Rows& r) {
    return Text(r, 20) == "Enter center (cx,cy) and Height for region ==>";
  });
  ASSERT_FALSE(prompt.empty());
  EXPECT_EQ(Text(prompt, 21), "?");
  EXPECT_EQ(Text(prompt, 17), "");  // the box is gone
  pane.Type("-0.75, 0.1, 2.5");
  pane.Keys({"Enter"});
  const Rows menu = Painted(pane, [](const Rows& r) { return Text(r, 1) == "Work file : reg"; });
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(Text(menu, 2), "            (cx,cy) = (-0.750000 ,  0.100000 )  Height =   2.500000");
  EXPECT_EQ(session.ReadFile("reg.par"), "-.75 \r\n .1 \r\n 2.5 \r\n");
}

TEST(TtySession, ColourMapEditorSlots) {
  Session session;
  TmuxPane pane(Cardioid("COLORTERM=truecolor", "--frontend tty"), session.Dir());
  ASSERT_FALSE(Painted(pane, MenuOn).empty());
  // The colour of slot k, whose first digit stands in column 21 + 3k.
  const auto slots = [](const Rows& rows, int row) {
    std::vector<int> colours;
    for (int k = 0; k < 16; ++k) {
      const PaneCell& cell = At(rows, row, 21 + 3 * k);
      colours.push_back(cell.bg == 7 && cell.fg == 0 ? 0 : cell.fg);
    }
    return colours;
  };
  const auto map_is = [&](const std::vector<int>& colours) {
    return !Painted(pane, [&](const Rows& r) { return slots(r, 5) == colours; }).empty();
  };
  const std::vector<int> normal = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const std::vector<int> rainbow = {0, 8, 1, 9, 3, 11, 2, 10, 6, 14, 4, 12, 5, 13, 7, 15};
  pane.Keys({"c"});
  const Rows editor =
      Painted(pane, [](const Rows& r) { return Text(r, 23) == "Accept & exit- CR"; });
  ASSERT_FALSE(editor.empty());
  EXPECT_EQ(slots(editor, 1), normal);
  EXPECT_EQ(slots(editor, 5), normal);

  pane.Keys({"F10"});
  ASSERT_TRUE(map_is(rainbow));
  pane.Keys({"Right", "Up"});  // slot 1: colour 8 becomes 9
  std::vector<int> changed = rainbow;
  changed[1] = 9;
  ASSERT_TRUE(map_is(changed));
  pane.Keys({"F9"});
  ASSERT_TRUE(map_is(normal));
  pane.Keys({"Down"});  // slot 0 again: black becomes white, on black
  const Rows white =
      Painted(pane, [](const Rows& r) { return At(r, 5, 21).fg == 15 && At(r, 5, 21).bg == 0; });
  ASSERT_FALSE(white.empty());
  EXPECT_EQ(slots(white, 1), normal);
  pane.Keys({"Enter"});
  EXPECT_FALSE(Painted(pane, MenuOn).empty());
}

// The pane's mouse reporting: presses alone, presses and moves with a
// button, any of the kinds, and the SGR form.
constexpr const char* kMouseFlags =
    "#{mouse_standard_flag} #{mouse_button_flag} #{mouse_any_flag} #{mouse_sgr_flag}";

TEST(TtySession, TerminalRestoredOnEveryExit) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> keys;  // sent one group after another
    int signal;
    int status;
    const char* error;
  };
  for (const Case& c : {
           Case{"quit", {{"q"}}, 0, 0, ""},
           Case{"fatal error",
                {{"w"}, {"-l", "nodir/x"}, {"Enter"}, {"-l", "1 2 3"}, {"Enter"}},
                0,
                1,
                "cardioid: cannot create 'nodir/x.par': No such file or directory\n"},
           Case{"Ctrl-C", {{"C-c"}}, 0, 130, ""},
           Case{"SIGTERM", {}, SIGTERM, 143, ""},
           Case{"SIGHUP", {}, SIGHUP, 129, ""},
       }) {
    SCOPED_TRACE(c.name);
    Session session;
    TmuxPane pane(Wrapped(Cardioid("", "--frontend tty")), session.Dir());
    ASSERT_FALSE(Painted(pane, MenuOn).empty());
    for (const auto& group : c.keys) {
      pane.Keys(group);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // one key at a time
    }
    if (c.signal != 0) kill(std::stoi(session.ReadFile("pid")), c.signal);
    ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
    EXPECT_EQ(FileText(session, "status"), std::to_string(c.status) + "\n");
    EXPECT_EQ(session.ReadFile("after"), session.ReadFile("before"));
    EXPECT_EQ(session.ReadFile("err"), c.error);
    // Main screen, cursor shown, cursor and keypad keys back in normal mode.
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}"),
              "0 1 0 0");
    EXPECT_EQ(pane.Format(kMouseFlags), "0 0 0 0");
  }
}

// The terminal's answer to the program's device-attributes question is read
// before the terminal is given back, however quickly the program ends:
// nothing of it reaches the shell that started it.
TEST(TtySession, NothingOfTheTerminalsAnswerReachesTheShellAfterAQuickExit) {
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    Session session;
    // After the program the shell reads what is waiting for it, for 0.3 s.
    TmuxPane pane(Cardioid("", "--frontend tty --keys q") +
                      "; stty -icanon -echo min 0 time 3; cat -v > leaked; echo > after;"
                      " exec sleep 100",
                  session.Dir());
    ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after") == "\n"; }));
    EXPECT_EQ(session.ReadFile("leaked"), "");
  }
}

TEST(TtySession, WaitsForALargeEnoughTerminal) {
  Session session;
  TmuxPane pane(Wrapped(Cardioid("", "--frontend tty")), session.Dir(), 60, 20);
  // Wrapped at word boundaries.
  ASSERT_TRUE(pane.WaitUntil([&] {
    return pane.Line(1) == "Cardioid needs a terminal of at least 80 x 24 characters;" &&
           pane.Line(2) == "this one has 60 x 20. Make it larger, or press q to quit.";
  })) << pane.Line(1);
  pane.Keys({"x"});  // unseen, so not taken
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pane.Resize(80, 24);
  ASSERT_FALSE(Painted(pane, MenuOn).empty()) << pane.Line(1);
  EXPECT_FALSE(session.Exists("status"));
  pane.Keys({"q"});
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
  EXPECT_EQ(session.ReadFile("status"), "0\n");
}

TEST(TtySession, KeysThatLeaveTheSizeMessage) {
  for (const auto& [key, status] : {std::pair{"q", 0}, {"Escape", 0}, {"C-c", 130}}) {
    SCOPED_TRACE(key);
    Session session;
    TmuxPane pane(Wrapped(Cardioid("", "--frontend tty")), session.Dir(), 79, 30);
    ASSERT_TRUE(pane.WaitUntil([&] { return pane.Line(1).starts_with("Cardioid needs"); }));
    pane.Keys({key});
    ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
    EXPECT_EQ(session.ReadFile("status"), std::to_string(status) + "\n");
    EXPECT_EQ(session.ReadFile("after"), session.ReadFile("before"));
  }
}

TEST(TtySession, TwentyFourRowsFollowTheCursor) {
  Session session;
  // Enough names to fill the screen below the menu down to its last row.
  for (int i = 10; i < 70; ++i) session.WriteFile(std::to_string(i) + ".par", "");
  TmuxPane pane(Cardioid("", "--frontend tty"), session.Dir(), 80, 24);
  ASSERT_FALSE(Painted(pane, MenuOn).empty());
  EXPECT_TRUE(pane.WaitUntil([&] { return pane.Format("#{cursor_x},#{cursor_y}") == "1,10"; }));
  pane.Keys({"f"});
  // PC rows 2 to 25: the last name row, the prompt, and the cursor below it.
  ASSERT_TRUE(pane.WaitForLine(23, "Press any key to continue . . ."));
  EXPECT_TRUE(pane.WaitUntil([&] { return pane.Format("#{cursor_x},#{cursor_y}") == "0,23"; }));
  EXPECT_EQ(pane.Line(1), "Options for Display");
  pane.Keys({"Space"});
  ASSERT_FALSE(Painted(pane, MenuOn).empty());
  EXPECT_TRUE(pane.WaitUntil([&] { return pane.Format("#{cursor_x},#{cursor_y}") == "1,10"; }));
}

TEST(TtySession, AScriptIsTypedFirstThenTheKeyboardIsTheUsers) {
  Session session;
  TmuxPane pane(
      Wrapped(Cardioid("", "--frontend tty --keys 'wreg{Enter}1 2 3{Enter}{screen s.json}'")),
      session.Dir());
  ASSERT_FALSE(
      Painted(pane, [](const Rows& r) { return Text(r, 1) == "Work file : reg"; }).empty());
  EXPECT_EQ(session.ReadFile("reg.par"), " 1 \r\n 2 \r\n 3 \r\n");
  EXPECT_NE(session.ReadFile("s.json").find("\"Work file : reg"), std::string::npos);
  pane.Keys({"q"});
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
  EXPECT_EQ(session.ReadFile("status"), "0\n");
}

TEST(TtySession, PictureInTheTerminal) {
  Session session;
  session.WriteFile("full.par", "-.5 \r\n 0 \r\n 2.5 \r\n");
  TmuxPane pane(Cardioid("COLORTERM=truecolor", "--frontend tty"), session.Dir(), 100, 30);
  ASSERT_FALSE(Painted(pane, MenuOn).empty());
  pane.Keys({"w"});
  ASSERT_TRUE(
      pane.WaitUntil([&] { return pane.Line(18).find("File Name:") != std::string::npos; }));
  pane.Type("full");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForLine(1, "Work file : full"));
  pane.Keys({"g"});
  // The bell rings when the picture is complete.
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Format("#{window_bell_flag}") == "1"; },
                             std::chrono::seconds(120)));
  // Cells twice as high as wide: the 4:3 picture takes 80 x 30 of the 100 x
  // 30, centred as in the window.
  const Rows rows = Painted(pane, [](const Rows& r) { return At(r, 1, 90).bg > 0; });
  ASSERT_FALSE(rows.empty());
  std::set<int> colours;
  for (int row = 1; row <= 30; ++row) {
    for (int col = 1; col <= 100; ++col) {
      const PaneCell& cell = At(rows, row, col);
      if (col <= 10 || col > 90) {
        ASSERT_EQ(cell.bg, 0) << row << "," << col;
        ASSERT_EQ(cell.ch, U' ') << row << "," << col;
        continue;
      }
      ASSERT_TRUE(cell.rgb || cell.ch == U' ') << row << "," << col;
      ASSERT_LT(cell.bg, 16) << row << "," << col;  // PC colours only
      ASSERT_LT(cell.fg, 16) << row << "," << col;
      colours.insert(cell.bg);
    }
  }
  EXPECT_GE(colours.size(), 8u);
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "0");
  EXPECT_TRUE(session.Exists("full.pic"));

  pane.Keys({"x"});
  const Rows menu = Painted(pane, MenuOn);
  ASSERT_FALSE(menu.empty());
  for (int row = 12; row <= 30; ++row) EXPECT_EQ(Text(menu, row), "") << row;
  EXPECT_TRUE(pane.WaitUntil([&] { return pane.Format("#{cursor_flag}") == "1"; }));
}

// The one colour a cell shows, or -1 when it shows two.
int SolidColour(const PaneCell& cell) {
  if (cell.ch == U' ') return cell.bg;
  return cell.ch == U'█' || cell.fg == cell.bg ? cell.fg : -1;
}

// The colour of the pixels of a 640 x 200 picture under cell (col, row) of
// `cols` x `rows` cells, with a pixel more on every side; -1 when they are
// not all the same.
int UniformColour(const testing::Image& image, int col, int row, int cols, int rows) {
  const int x0 = std::max(0, (col - 1) * 640 / cols - 1), x1 = std::min(640, col * 640 / cols + 1);
  const int y0 = std::max(0, (row - 1) * 200 / rows - 1), y1 = std::min(200, row * 200 / rows + 1);
  const uint32_t first = image.At(x0, y0);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (image.At(x, y) != first) return -1;
    }
  }
  for (int c = 0; c < 16; ++c) {
    if (testing::PcRgb(c) == first) return c;
  }
  return -1;
}

// Terminals of 8 colours show the bright colours of a picture through bold:
// every cell over pixels of one colour shows that colour, as in 24 bits.
// The Linux console, whose font has no quadrants, gets half blocks.
TEST(TtySession, BrightColoursOfAPictureInEightColours) {
  Session session;
  session.WriteFile("full.par", "-.5 \r\n 0 \r\n 2.5 \r\n");
  ASSERT_EQ(session.Run("wfull{Enter}g{Enter}d{png full.png}q").status, 0);
  const testing::Image image = session.LoadPng("full.png");
  for (const char* term : {"tmux-256color", "screen", "linux", "vt100"}) {
    SCOPED_TRACE(term);
    TmuxPane pane(Cardioid("", "--frontend tty --keys 'wfull{Enter}d'"), session.Dir(), 100, 30,
                  term);
    const Rows rows = Settled(pane, [](const Rows& r) { return At(r, 1, 11).bg > 0; });
    ASSERT_FALSE(rows.empty());
    std::set<int> bright;
    // The 80 x 30 picture stands centred, from column 11.
    for (int row = 1; row <= 30; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const PaneCell& cell = At(rows, row, col + 10);
        const bool quadrant = cell.ch >= U'▖' && cell.ch <= U'▟';
        ASSERT_FALSE(quadrant && std::string(term) == "linux") << row << "," << col;
        const int colour = UniformColour(image, col, row, 80, 30);
        if (colour < 0) continue;
        ASSERT_EQ(SolidColour(cell), colour) << row << "," << col;
        if (colour >= 8) bright.insert(colour);
      }
    }
    EXPECT_GE(bright.size(), 4u);
  }
}

// The zoom box, which one-pixel lines would lose in block characters, drawn
// at cell resolution at every size: the cells it passes through change and
// no others do.
TEST(TtySession, ZoomBoxAtEveryTerminalSize) {
  Session session;
  session.WriteFile("full.par", "-.5 \r\n 0 \r\n 2.5 \r\n");
  ASSERT_EQ(session.Run("wfull{Enter}g{Enter}q").status, 0);
  TmuxPane pane(Cardioid("COLORTERM=truecolor", "--frontend tty --keys 'wfull{Enter}'"),
                session.Dir(), 80, 24);
  const auto menu = [](const Rows& r) { return Text(r, 1) == "Work file : full"; };
  const auto picture = [](const Rows& r) { return !Text(r, 1).starts_with("Work file"); };
  struct Case {
    int cols, rows;
    int picture_cols;  // 4:3 in cells twice as high as wide
  };
  for (const Case& c :
       {Case{80, 24, 64}, Case{80, 25, 67}, Case{100, 30, 80}, Case{140, 45, 120}}) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    pane.Resize(c.cols, c.rows);
    ASSERT_FALSE(Settled(pane, menu).empty());
    pane.Keys({"d"});
    const Rows plain = Settled(pane, picture);
    ASSERT_FALSE(plain.empty());
    pane.Keys({"Space"});
    ASSERT_FALSE(Settled(pane, menu).empty());
    pane.Keys({"r"});
    ASSERT_TRUE(pane.WaitUntil([&] { return pane.Line(20).starts_with("Ready"); }));
    pane.Keys({"Enter"});
    // A key stops the drawing: the box keys wait for the whole picture.
    const auto last_row_whole = [&](const Rows& r) {
      for (int col = 1; col <= c.cols; ++col) {
        if (!(At(r, c.rows, col) == At(plain, c.rows, col))) return false;
      }
      return true;
    };
    ASSERT_FALSE(Settled(pane, last_row_whole).empty());
    pane.Keys({"F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F8"});
    pane.Keys({"Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right",
               "Right", "Down", "Down", "Down", "Down", "Down"});
    // The box now covers pixels 160 to 319 across, 50 to 99 down.
    // The picture stands centred across.
    const int offset = (c.cols - c.picture_cols) / 2;
    const int left = 160 * c.picture_cols / 640 + 1 + offset;
    const int right = 319 * c.picture_cols / 640 + 1 + offset;
    const int top = 50 * c.rows / 200 + 1, bottom = 99 * c.rows / 200 + 1;
    const auto on_box = [&](int row, int col) {
      return row >= top && row <= bottom && col >= left && col <= right &&
             (row == top || row == bottom || col == left || col == right);
    };
    const Rows boxed = Settled(pane, [&](const Rows& r) {
      for (int row = 1; row <= c.rows; ++row) {
        for (int col = 1; col <= c.cols; ++col) {
          if ((At(r, row, col) == At(plain, row, col)) == on_box(row, col)) return false;
        }
      }
      return true;
    });
    if (boxed.empty()) {
      const Rows r = pane.Capture();
      std::string map;
      for (int row = 1; row <= c.rows; ++row) {
        for (int col = 1; col <= c.cols; ++col) {
          const bool diff = !(At(r, row, col) == At(plain, row, col));
          map += on_box(row, col) ? (diff ? '#' : 'o') : (diff ? 'x' : '.');
        }
        map += '\n';
      }
      ADD_FAILURE() << map;
    }
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitUntil([&] { return pane.Line(5).find("Enter Y") != std::string::npos; }));
    pane.Keys({"n"});
  }
}

// An SGR mouse report at a cell, 1-based: button code, then 'M' (press or
// move) or 'm' (release).
std::string Sgr(int code, int col, int row, char final = 'M') {
  return "\x1B[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) +
         final;
}

// Mouse reports at cells of the pane become the PC positions under them: the
// text screen cell for cell, the block picture (80 x 30 cells here, centred)
// at 8 x 6.67 pixels a cell, from the first pixel shown in the cell. The zoom box they make is the
// one a headless session makes with mouse items at those positions.
TEST(TtySession, MouseReportsAtCellsActAtThePcPositionsUnderThem) {
  const auto work_file = [](const Session& s) {
    std::string picture;
    for (int x = 0; x < 640; ++x)
      picture += {static_cast<char>(200), static_cast<char>(2 + x % 250)};
    s.WriteFile("pic.par", "-.5 \r\n 0 \r\n 2 \r\n");
    s.WriteFile("pic.pic", picture);
  };
  Session headless;
  work_file(headless);
  ASSERT_EQ(headless
                .Run("wpic{Enter}{click 40 9}{Enter}{press 96 47}{drag 96 47 296 100}"
                     "{wheel 2}{wheel -1}{rclick 0 0}yzoom{Enter}{busy 1}xq")
                .status,
            0);

  Session session;
  work_file(session);
  TmuxPane pane(Wrapped(Cardioid("COLORTERM=truecolor", "--frontend tty")), session.Dir(), 100, 30);
  ASSERT_FALSE(Painted(pane, MenuOn).empty());
  EXPECT_EQ(pane.Format(kMouseFlags), "0 1 1 1");  // 1002 takes in 1000
  pane.Keys({"w"});
  ASSERT_TRUE(
      pane.WaitUntil([&] { return pane.Line(18).find("File Name:") != std::string::npos; }));
  pane.Type("pic");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForLine(1, "Work file : pic"));
  pane.Bytes(Sgr(0, 40, 9) + Sgr(0, 40, 9, 'm'));  // on "Resize Picture"
  ASSERT_TRUE(pane.WaitForLine(5, "The resize function uses the following Keys:"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Format("#{cursor_flag}") == "0"; }));
  // The picture stands centred, from column 11: cell (23, 8) is pixel
  // (96, 47); (48, 16) is (296, 100).
  pane.Bytes(Sgr(0, 23, 8) + Sgr(32, 30, 10) + Sgr(32, 48, 16) + Sgr(0, 48, 16, 'm') +
             Sgr(64, 60, 20) + Sgr(64, 60, 20) + Sgr(65, 60, 20));
  // The middle button, which the PC's mouse does not have, moves nothing.
  pane.Bytes(Sgr(1, 50, 18) + Sgr(33, 55, 19) + Sgr(1, 55, 19, 'm'));
  pane.Bytes(Sgr(2, 60, 20));
  ASSERT_TRUE(pane.WaitForLine(5, "         Enter Y"));
  pane.Keys({"y"});
  ASSERT_TRUE(
      pane.WaitUntil([&] { return pane.Line(16).find("File Name:") != std::string::npos; }));
  pane.Type("zoom");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "zoom.par") != ""; }));
  EXPECT_EQ(session.ReadFile("zoom.par"), headless.ReadFile("zoom.par"));
  pane.Keys({"x"});
  ASSERT_FALSE(Painted(pane, MenuOn).empty());
  pane.Keys({"q"});
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
  EXPECT_EQ(session.ReadFile("status"), "0\n");
  EXPECT_EQ(pane.Format(kMouseFlags), "0 0 0 0");
}

}  // namespace
}  // namespace cardioid
