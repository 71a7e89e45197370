/*
 * Key scripts are run through a session, and the text screen they leave behind is checked by row,
 * column and colour. A {screen name} step in a script writes the screen to a file in the session's
 * directory, which a test then loads as a Screen or compares whole with another dump. Rows and
 * columns count from 1. RegionLine needs no session: it calls PrintRegionLine on a TextScreen and
 * reads the cells back.
 */
#include <gtest/gtest.h>

#include "shell/main_menu.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Screen;
using testing::Session;

// Foreground colours of an item drawn with DrawMenuItem: 14 then 9.
void ExpectItem(const Screen& s, int row, const std::string& text) {
  EXPECT_EQ(s.Text(row, 1, static_cast<int>(text.size())), text) << row;
  EXPECT_EQ(s.Fg(row, 1), 14) << row;
  // The byte count of the text serves as its column count, so items must be single-byte
  // characters. For a one-character item such as ">" this loop is empty and column 1 alone is
  // checked.
  for (int col = 2; col <= static_cast<int>(text.size()); ++col)
    EXPECT_EQ(s.Fg(row, col), 9) << row;
}

TEST(MainMenu, StartUpScreen) {
  Session session;
  const auto result = session.Run("{screen s.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen s = session.LoadScreen("s.json");
  EXPECT_EQ(s.mode, 3);
  ExpectItem(s, 1, "Work file : ");
  EXPECT_EQ(s.Line(1), "Work file :" + std::string(69, ' '));
  EXPECT_EQ(s.Line(2), std::string(80, ' '));
  // Entry row - 3 belongs to screen row 3 to 11, so an item added here also moves the loop's upper
  // bound.
  const char* items[] = {"Options for Display", "Display", "Generate",
                         "Change color map",    "Files",   "Method : ",
                         "Resize Picture",      "Quit",    ">"};
  for (int row = 3; row <= 11; ++row) ExpectItem(s, row, items[row - 3]);
  // "Method : " takes columns 1 to 9, so the value starts at column 10. "cutoff" ends at column
  // 15, and the blank at 16 rules out a longer word.
  EXPECT_EQ(s.Text(8, 10, 6), "cutoff");
  for (int col = 10; col < 16; ++col) EXPECT_EQ(s.Fg(8, col), 11);
  EXPECT_EQ(s.Text(8, 16, 1), " ");
  EXPECT_EQ(s.row, 11);
  EXPECT_EQ(s.col, 2);
  EXPECT_EQ(s.fg, 11);
  EXPECT_EQ(s.bg, 0);
  // bgs is indexed from 0 while rows count from 1; each entry holds one digit per column.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.bgs[row - 1], std::string(80, '0'));
}

TEST(MainMenu, OtherKeysDoNothing) {
  Session session;
  const auto result =
      session.Run("{screen a.json}x{F1}{Enter}5{Esc}{Up}{Alt+X}{key 0 0}{screen b.json}Q");
  ASSERT_EQ(result.status, 0) << result.err;
  // Whole dumps are compared, so a moved cursor or a changed colour fails the test as much as
  // changed text.
  EXPECT_EQ(session.ReadFile("a.json"), session.ReadFile("b.json"));
}

TEST(MainMenu, QuitLeavesTheMenuOnTheScreenAndTheSessionEndsWhenTheScriptDoes) {
  Session session;
  EXPECT_EQ(session.Run("q{screen never.json}").status, 0);
  EXPECT_FALSE(session.Exists("never.json"));  // nothing runs after Quit
  EXPECT_EQ(session.Run("").status, 0);        // menu waits, script done
}

// The text may have at most 80 characters: the subtraction is unsigned, and a longer text would
// wrap to a huge count and make std::string throw.
std::string Padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// Row 1 holds a name of up to 68 characters behind the item; a longer one
// starts row 2, whose columns 13 to 67 the region line then covers.
TEST(MainMenu, WorkFileNameAndRegionRows) {
  const std::string region = "(cx,cy) = ( 1.000000 ,  2.000000 )  Height =   3.000000";
  std::string name;
  for (int i = 0; i < 69; ++i) name += static_cast<char>('a' + i % 26);
  struct Case {
    std::string name, row1, row2;
  };
  // The item takes 12 columns, so 68 characters fill row 1 exactly. With 69 the whole name moves
  // to row 2, where the 55-character region line hides characters 13 to 67 and leaves the first 12
  // and the last 2.
  for (const Case& c : {
           Case{"x", Padded("Work file : x"), Padded(std::string(12, ' ') + region)},
           Case{name.substr(0, 68), "Work file : " + name.substr(0, 68),
                Padded(std::string(12, ' ') + region)},
           Case{name, Padded("Work file : "),
                Padded(name.substr(0, 12) + region + name.substr(67))},
       }) {
    Session session;
    const auto result = session.Run("w" + c.name + "{Enter}1 2 3{Enter}{screen s.json}q");
    ASSERT_EQ(result.status, 0) << result.err;
    const Screen s = session.LoadScreen("s.json");
    EXPECT_EQ(s.Line(1), c.row1) << c.name.size();
    EXPECT_EQ(s.Line(2), c.row2) << c.name.size();
    for (int col = 13; col <= 80; ++col) {
      EXPECT_EQ(s.Fg(1, col), 11) << col;
      EXPECT_EQ(s.Fg(2, col), 11) << col;
    }
    ExpectItem(s, 3, "Options for Display");
  }
}

// The Height field is a text of its own: when it does not fit behind row 2 it
// starts row 3, and the item drawn there next covers its first 19 columns.
TEST(MainMenu, HeightFieldThatDoesNotFitStartsRowThree) {
  Session session;
  // Row 2 is used up to column 57 when the Height text comes. "%1.234567890123456E+100 " is 24
  // characters long and would end at column 81, one too far, so it moves to row 3 as a whole.
  const auto result = session.Run("wf{Enter}-0.5 0 1.234567890123456e100{Enter}{screen s.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen s = session.LoadScreen("s.json");
  EXPECT_EQ(s.Line(2), Padded("            (cx,cy) = (-0.500000 ,  0.000000 )  Height ="));
  EXPECT_EQ(s.Line(3), Padded("Options for Display+100"));
  ExpectItem(s, 3, "Options for Display");
  for (int col = 20; col <= 24; ++col) EXPECT_EQ(s.Fg(3, col), 11) << col;
}

// A left click on a menu line starts what the line's key starts; anywhere
// else, or with another button or the wheel, the mouse does nothing.
TEST(MainMenu, AClickOnALineIsItsKey) {
  const std::string setup = "wpic{Enter}";
  const auto run = [&](const Session& session, const std::string& keys) {
    // Both files are written again before each run, so a command that changed them cannot affect
    // the next comparison.
    session.WriteFile("pic.par", "-.5 \r\n 0 \r\n 2 \r\n");
    session.WriteFile("pic.pic", std::string(1000, '\x80'));
    const auto result = session.Run(setup + keys + "{screen s.json}");
    EXPECT_EQ(result.status, 0) << keys << ": " << result.err;
    // An empty result means that the script's last step, the screen dump, was not reached.
    return session.Exists("s.json") ? session.ReadFile("s.json") : "";
  };
  // Character row - 1 is the key of that row; '-' marks row 2, the region line, which has no key.
  // Quit in row 10 is tested apart because it leaves no dump to compare.
  const std::string keys = "W-ODGCFMR";
  for (int row = 1; row <= 9; ++row) {
    if (keys[row - 1] == '-') continue;
    Session mouse;
    Session typed;
    for (const int col : {1, 80}) {
      // A click step names the column first and then the row, the reverse of the Screen calls.
      // Columns 1 and 80 show that the full width of a line counts.
      const std::string click = "{click " + std::to_string(col) + " " + std::to_string(row) + "}";
      EXPECT_EQ(run(mouse, click), run(typed, std::string(1, keys[row - 1]))) << row << "," << col;
    }
  }
  // A new session holds no s.json from an earlier run, which would otherwise be returned in place
  // of the empty string.
  Session quit;
  EXPECT_EQ(run(quit, "{click 40 10}"), "");  // Quit: nothing runs after it

  Session still;
  const std::string menu = run(still, "");
  EXPECT_EQ(run(still,
                "{click 1 2}{click 2 11}{click 1 12}{click 80 25}{rclick 1 5}"
                "{drag 1 2 1 5}{release 1 3}{wheel 1}{wheel -1}"),
            menu);
}

TEST(RegionLine, FieldsAndOverflowShift) {
  struct Case {
    double cx, cy, height;
    const char* line;
  };
  // A value that overflows its field shifts what follows: "%123.456789 " has 12 characters instead
  // of 9 and moves the rest right by 3, while "%100 " has 5 and moves it left by 4.
  for (const Case& c : {
           Case{-0.5, 0, 2.5, "(cx,cy) = (-0.500000 ,  0.000000 )  Height =   2.500000"},
           Case{123.456789, 0, 2.5, "(cx,cy) = (%123.456789  ,  0.000000 )  Height =   2.500000"},
           Case{100, -12.5, 1000, "(cx,cy) = (%100  , %-12.5  )  Height = %1000 "},
       }) {
    ProgramState state;
    state.cx = c.cx;
    state.cy = c.cy;
    state.Height = c.height;
    TextScreen text;
    text.Locate(2, 13);
    PrintRegionLine(text, state);
    std::string shown;
    // As many cells are read as the expected line has characters; cells behind them are not
    // compared.
    for (int col = 13; col < 13 + static_cast<int>(std::string(c.line).size()); ++col) {
      shown += static_cast<char>(text.At(2, col).ch);
    }
    EXPECT_EQ(shown, c.line);
  }
}

}  // namespace
}  // namespace cardioid
