/*
 * Checks how TextScreen moves its cursor, wraps, scrolls and stores colours. Each test writes to a
 * fresh screen, then reads back cells and the cursor, with rows and columns counted from 1. No
 * frontend or Pc object takes part.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/pc.h"

namespace cardioid {
namespace {

// Column c ends up at index c - 1 of the result, so substr(9, 4) reads columns 10 to 13.
std::string RowText(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= kTextCols; ++col) out += static_cast<char>(s.At(row, col).ch);
  return out;
}

TEST(TextScreen, PrintLeavesCursorBehindTextAndLineEndGoesToNextRow) {
  TextScreen s;
  s.Locate(3, 10);
  s.Print("abc");
  EXPECT_EQ(s.Row(), 3);
  EXPECT_EQ(s.Col(), 13);
  s.PrintLine("d");
  EXPECT_EQ(s.Row(), 4);
  EXPECT_EQ(s.Col(), 1);
  EXPECT_EQ(RowText(s, 3).substr(9, 4), "abcd");
}

TEST(TextScreen, TextThatDoesNotFitStartsOnNextRow) {
  TextScreen s;
  s.Locate(5, 75);
  s.Print("123456");  // exactly fits columns 75 to 80
  EXPECT_EQ(s.At(5, 80).ch, '6');
  s.Locate(6, 76);
  s.Print("123456");  // does not fit: starts at row 7
  EXPECT_EQ(s.At(6, 76).ch, ' ');
  EXPECT_EQ(RowText(s, 7).substr(0, 6), "123456");
}

TEST(TextScreen, LongTextWrapsAndOutputPastLastRowScrolls) {
  TextScreen s;
  s.Locate(1, 1);
  s.Print("top");
  s.Locate(25, 1);
  s.PrintLine("bottom");
  EXPECT_EQ(RowText(s, 24).substr(0, 6), "bottom");
  EXPECT_EQ(RowText(s, 1).substr(0, 3), "   ");
  EXPECT_EQ(s.Row(), 25);
  s.Locate(1, 1);
  // 85 characters cannot fit on one row, so they fill row 1 and put 5 more on row 2.
  s.Print(std::string(85, 'x'));
  EXPECT_EQ(s.At(2, 5).ch, 'x');
  EXPECT_EQ(s.At(2, 6).ch, ' ');
  EXPECT_EQ(s.Row(), 2);
  EXPECT_EQ(s.Col(), 6);
}

TEST(TextScreen, PrintZones) {
  struct Case {
    int col;
    int row_after;
    int col_after;
  };
  // Zones start at columns 1, 15, 29, 43 and 57; from 57 on, the next zone is column 1 of the next
  // row.
  for (const Case c : {Case{1, 1, 15}, Case{14, 1, 15}, Case{15, 1, 29}, Case{28, 1, 29},
                       Case{43, 1, 57}, Case{56, 1, 57}, Case{57, 2, 1}, Case{80, 2, 1}}) {
    TextScreen s;
    s.Locate(1, c.col);
    s.NextZone();
    EXPECT_EQ(s.Row(), c.row_after) << c.col;
    EXPECT_EQ(s.Col(), c.col_after) << c.col;
  }
}

TEST(TextScreen, ColoursAndClear) {
  TextScreen s;
  s.SetColor(14, 7);
  s.Print("A");
  EXPECT_EQ(s.At(1, 1), (Cell{'A', 14, 7}));
  // 31 keeps its low four bits, 15, and 9 its low three, 1.
  s.SetColor(31, 9);  // foreground 0-15, background 0-7
  EXPECT_EQ(s.Fg(), 15);
  EXPECT_EQ(s.Bg(), 1);
  s.SetColor(11, 0);
  s.Clear();
  EXPECT_EQ(s.At(1, 1), (Cell{' ', 11, 0}));
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 1);
}

}  // namespace
}  // namespace cardioid
