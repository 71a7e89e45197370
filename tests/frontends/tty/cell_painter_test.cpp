/*
 * Checks the exact bytes CellPainter emits and the colour matching beside it. The painter
 * remembers what it last painted, so one test feeds the same painter successive grids, while the
 * colour cases use a fresh painter for each, whose first output starts with a reset and a clear.
 */
#include "frontends/tty/cell_painter.h"

#include <gtest/gtest.h>

namespace cardioid {
namespace {

TermCell PcCell(char32_t ch, int fg, int bg) {
  return {ch, kPcPalette[fg], kPcPalette[bg]};
}

TEST(CellPainter, OnlyChangedCellsAreWritten) {
  CellPainter painter(ColorDepth::kAnsi16);
  painter.Resize(3, 2);
  std::vector<TermCell> cells(6, PcCell(' ', 11, 0));
  std::string out;
  painter.Paint(cells, out);
  // Both rows share one colour pair, so it is sent once and holds across the cursor move.
  EXPECT_EQ(out, "\x1B[0m\x1B[H\x1B[2J\x1B[1;1H\x1B[96;40m   \x1B[2;1H   ");

  out.clear();
  painter.Paint(cells, out);
  EXPECT_EQ(out, "");

  cells[5] = PcCell('X', 11, 0);
  cells[0] = PcCell(U'╔', 11, 0);
  cells[1] = PcCell(U'═', 14, 0);
  out.clear();
  painter.Paint(cells, out);
  // Cell 1 follows cell 0, so it needs no cursor move, and only its foreground changes. Index 5 in
  // a grid 3 wide is row 2, column 3.
  EXPECT_EQ(out, "\x1B[1;1H╔\x1B[93m═\x1B[2;3H\x1B[96mX");

  painter.Invalidate();
  out.clear();
  painter.Paint(cells, out);
  EXPECT_EQ(out.substr(0, 17), "\x1B[0m\x1B[H\x1B[2J\x1B[1;1H");
  EXPECT_NE(out.find("╔"), std::string::npos);
}

TEST(CellPainter, ColoursInEachDepth) {
  struct Case {
    ColorDepth depth;
    char32_t ch;
    int fg, bg;
    const char* shown;  // colours and character
  };
  // PC and ANSI numbering swap red and blue, so background 1 becomes 44. When both colours are
  // bright, the one covering more of the cell stays bright: ▗ in 12 on 14 is three quarters 14, so
  // it turns into ▛ with 14 in front.
  for (const Case& c : {
           Case{ColorDepth::kDirect, U'A', 14, 1, "\x1B[38;2;255;255;85;48;2;0;0;170mA"},
           Case{ColorDepth::kAnsi16, U'A', 14, 1, "\x1B[93;44mA"},
           Case{ColorDepth::kAnsi16, U'A', 6, 7, "\x1B[33;47mA"},
           Case{ColorDepth::kAnsi16, U'▀', 1, 14, "\x1B[34;103m▀"},
           Case{ColorDepth::kAnsi8, U'A', 14, 1, "\x1B[1;33;44mA"},
           Case{ColorDepth::kAnsi8, U'A', 4, 3, "\x1B[22;31;46mA"},
           // Only the foreground can be bright: a block turns round for a
           // bright background, a letter cannot.
           Case{ColorDepth::kAnsi8, U'▀', 1, 14, "\x1B[1;33;44m▄"},
           Case{ColorDepth::kAnsi8, U'▟', 1, 14, "\x1B[1;33;44m▘"},
           Case{ColorDepth::kAnsi8, U' ', 0, 15, "\x1B[1;37;40m█"},
           Case{ColorDepth::kAnsi8, U'▌', 12, 14, "\x1B[1;31;43m▌"},
           Case{ColorDepth::kAnsi8, U'▗', 12, 14, "\x1B[1;33;41m▛"},
           Case{ColorDepth::kAnsi8, U'▛', 12, 14, "\x1B[1;31;43m▛"},
           Case{ColorDepth::kAnsi8, U'A', 1, 14, "\x1B[22;34;43mA"},
           // Without bold, the dark counterparts.
           Case{ColorDepth::kAnsi8NoBold, U'▀', 14, 1, "\x1B[33;44m▀"},
       }) {
    CellPainter painter(c.depth);
    painter.Resize(1, 1);
    std::string out;
    painter.Paint({PcCell(c.ch, c.fg, c.bg)}, out);
    EXPECT_EQ(out, std::string("\x1B[0m\x1B[H\x1B[2J\x1B[1;1H") + c.shown)
        << c.fg << " on " << c.bg;
  }
}

TEST(CellPainter, NearestPcColor) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(NearestPcColor(kPcPalette[i]), i);
  EXPECT_EQ(NearestPcColor(Rgb{250, 90, 80}), 12);
}

}  // namespace
}  // namespace cardioid
