#include "frontends/tty/cell_painter.h"

#include <gtest/gtest.h>

#include "frontends/tty/picture_view.h"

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
  EXPECT_EQ(out, "\x1B[0m\x1B[H\x1B[2J\x1B[1;1H\x1B[96;40m   \x1B[2;1H   ");

  out.clear();
  painter.Paint(cells, out);
  EXPECT_EQ(out, "");

  cells[5] = PcCell('X', 11, 0);
  cells[0] = PcCell(U'╔', 11, 0);
  cells[1] = PcCell(U'═', 14, 0);
  out.clear();
  painter.Paint(cells, out);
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
    int fg, bg;
    const char* colors;
  };
  for (const Case& c : {
           Case{ColorDepth::kDirect, 14, 1, "\x1B[38;2;255;255;85;48;2;0;0;170m"},
           Case{ColorDepth::kAnsi16, 14, 1, "\x1B[93;44m"},
           Case{ColorDepth::kAnsi16, 6, 7, "\x1B[33;47m"},
           Case{ColorDepth::kAnsi8, 14, 1, "\x1B[1;33;44m"},
           Case{ColorDepth::kAnsi8, 4, 3, "\x1B[22;31;46m"},
       }) {
    CellPainter painter(c.depth);
    painter.Resize(1, 1);
    std::string out;
    painter.Paint({PcCell('A', c.fg, c.bg)}, out);
    EXPECT_EQ(out, std::string("\x1B[0m\x1B[H\x1B[2J\x1B[1;1H") + c.colors + "A")
        << c.fg << " on " << c.bg;
  }
}

TEST(CellPainter, NearestPcColor) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(NearestPcColor(kPcPalette[i]), i);
  EXPECT_EQ(NearestPcColor(Rgb{250, 90, 80}), 12);
  EXPECT_EQ(NearestPcColor(Rgb{200, 30, 20}, 8), 4);  // a background of 8 colours
}

TEST(FitPicture, KeepsTheMonitorsShape) {
  struct Case {
    int cols, rows;
    double aspect;
    int fit_cols, fit_rows;
  };
  for (const Case& c : {
           Case{80, 25, 2.0, 67, 25},
           Case{200, 25, 2.0, 67, 25},
           Case{80, 60, 2.0, 80, 30},
           Case{100, 40, 20.0 / 9, 100, 34},
       }) {
    const CellArea area = FitPicture(c.cols, c.rows, c.aspect);
    EXPECT_EQ(area.cols, c.fit_cols) << c.cols << "x" << c.rows;
    EXPECT_EQ(area.rows, c.fit_rows) << c.cols << "x" << c.rows;
  }
}

// A frame with colour 4 on the left half and 1 on the right.
Picture HalfAndHalf() {
  Picture picture{640, 200, std::vector<uint8_t>(640 * 200 * 3)};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const Rgb c = kPcPalette[x < 320 ? 4 : 1];
      uint8_t* p = &picture.rgb[(y * 640 + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return picture;
}

TEST(PictureView, SymbolsShowThePicturesColours) {
  PictureView view;
  std::vector<TermCell> grid(10 * 4, PcCell('.', 7, 0));
  view.DrawSymbols(HalfAndHalf(), CellArea{8, 3}, grid, 10);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) {
      const TermCell& cell = grid[y * 10 + x];
      const int expected = x < 4 ? 4 : 1;
      const Rgb shown = cell.ch == U'█' ? cell.fg : cell.bg;
      EXPECT_EQ(NearestPcColor(shown), expected) << x << "," << y;
      EXPECT_EQ(shown.r, kPcPalette[expected].r);
      EXPECT_EQ(shown.b, kPcPalette[expected].b);
    }
  }
  EXPECT_EQ(grid[8].ch, U'.');  // outside the area: untouched
  EXPECT_EQ(grid[3 * 10].ch, U'.');
}

TEST(PictureView, PixelImagesFillTheirArea) {
  PictureView view;
  const std::string sixels = view.DrawPixels(HalfAndHalf(), PixelProtocol::kSixel, {8, 3}, 10, 20);
  EXPECT_EQ(sixels.substr(0, 2), "\x1BP");
  EXPECT_NE(sixels.find("\"1;1;80;60"), std::string::npos);  // 60 rows: ten bands of six
  const std::string kitty = view.DrawPixels(HalfAndHalf(), PixelProtocol::kKitty, {8, 3}, 10, 20);
  EXPECT_EQ(kitty.substr(0, 3), "\x1B_G");
  // About the frame's own pixels, placed on 8 x 3 cells.
  EXPECT_NE(kitty.find("s=640,v=201,c=8,r=3"), std::string::npos);
}

}  // namespace
}  // namespace cardioid
