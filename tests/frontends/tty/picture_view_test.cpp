/*
 * Checks how a PC picture is placed and drawn in a terminal: fitting it to the cells, mapping
 * cells to pixels and back, drawing it with block symbols, and encoding it as sixel or kitty
 * graphics. Generated 640 x 200 frames with known palette colours are the input to the drawing
 * tests. Their results are traced back to a palette index through NearestPcColor, on the drawn
 * cells directly or on colours that SixelColours reads out of the sixel text.
 */
#include "frontends/tty/picture_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>

namespace cardioid {
namespace {

TEST(FitPicture, KeepsTheMonitorsShape) {
  struct Case {
    int cols, rows;
    double aspect;
    int fit_cols, fit_rows;
    int left, top;  // centred
  };
  // The aspect is a cell's height over its width. 25 rows at 2.0 are as tall as 50 columns are
  // wide, and 4/3 of that is 66.7, so 67 columns; the 13 left over in 80 put the left edge at 6.
  // At 20/9, 100 columns need 33.75 rows, so 34.
  for (const Case& c : {
           Case{80, 25, 2.0, 67, 25, 6, 0},
           Case{200, 25, 2.0, 67, 25, 66, 0},
           Case{80, 60, 2.0, 80, 30, 0, 15},
           Case{100, 40, 20.0 / 9, 100, 34, 0, 3},
           Case{120, 40, 2.0, 107, 40, 6, 0},
           Case{200, 60, 2.0, 160, 60, 20, 0},
       }) {
    const CellArea area = FitPicture(c.cols, c.rows, c.aspect);
    EXPECT_EQ(area.cols, c.fit_cols) << c.cols << "x" << c.rows;
    EXPECT_EQ(area.rows, c.fit_rows) << c.cols << "x" << c.rows;
    EXPECT_EQ(area.left, c.left) << c.cols << "x" << c.rows;
    EXPECT_EQ(area.top, c.top) << c.cols << "x" << c.rows;
  }
}

TEST(PixelOfCell, TheFirstPixelACellShowsAndNothingOutsideTheArea) {
  using Pixel = std::optional<std::pair<int, int>>;
  struct Case {
    CellArea area;
    int col, row;
    Pixel pixel;
  };
  // Cells count from 1 and pixels from 0. Rows round up: cell row 2 of 30 starts at 6.67, so 7.
  // Columns round up to an even pixel: column 67 of 67 starts at 630.4, so 632. Column 400 of 400
  // would reach 640, past the picture, and gets 638. In the last four cases the area starts 10
  // columns and 2 rows in, so its first cell is 11,3.
  for (const Case& c : {
           Case{{80, 30}, 1, 1, Pixel{{0, 0}}},
           Case{{80, 30}, 2, 2, Pixel{{8, 7}}},
           Case{{80, 30}, 80, 30, Pixel{{632, 194}}},
           Case{{67, 25}, 67, 25, Pixel{{632, 192}}},
           Case{{67, 25}, 34, 13, Pixel{{316, 96}}},
           Case{{67, 25}, 2, 1, Pixel{{10, 0}}},
           Case{{400, 200}, 400, 200, Pixel{{638, 199}}},
           Case{{80, 30}, 81, 1, std::nullopt},
           Case{{80, 30}, 1, 31, std::nullopt},
           Case{{80, 30}, 0, 1, std::nullopt},
           Case{{80, 30}, 1, 0, std::nullopt},
           Case{{80, 30, 10, 2}, 11, 3, Pixel{{0, 0}}},
           Case{{80, 30, 10, 2}, 90, 32, Pixel{{632, 194}}},
           Case{{80, 30, 10, 2}, 10, 3, std::nullopt},
           Case{{80, 30, 10, 2}, 91, 3, std::nullopt},
       }) {
    EXPECT_EQ(PixelOfCell(c.area, c.col, c.row), c.pixel) << c.col << "," << c.row;
  }
}

// A zoom box placed at the pixel of a cell is shown in that cell, in a
// picture at the top left and in one centred.
TEST(PixelOfCell, AnOutlineThereIsMarkedInThatCell) {
  for (const CellArea area :
       {CellArea{80, 30}, CellArea{67, 25}, CellArea{100, 37}, CellArea{67, 25, 26, 7}}) {
    // The same margin on both sides, as for a centred picture; for the last area this is 26 + 67 +
    // 26 = 119 columns.
    const int grid_cols = area.left * 2 + area.cols;
    for (int row = area.top + 1; row <= area.top + area.rows; ++row) {
      for (int col = area.left + 1; col <= area.left + area.cols; ++col) {
        // The loops stay inside the area, so the optional holds a value.
        const auto [x, y] = *PixelOfCell(area, col, row);
        ASSERT_EQ(x % 2, 0);
        std::vector<TermCell> grid(static_cast<std::size_t>(grid_cols) * (area.top + area.rows),
                                   TermCell{' ', kPcPalette[0], kPcPalette[0]});
        // A box whose corners are the same pixel, so its outline has to mark the one cell showing
        // that pixel.
        MarkOutline({x, y, x, y}, area, grid, grid_cols);
        const auto marked = static_cast<std::size_t>(row - 1) * grid_cols + col - 1;
        ASSERT_EQ(grid[marked].bg.r, kPcPalette[15].r)
            << area.cols << "x" << area.rows << " cell " << col << "," << row;
      }
    }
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
  PictureView view(ColorDepth::kDirect, true);
  // The grid is larger than the 8 x 3 area and filled with dots, so that drawing past the area
  // would show.
  std::vector<TermCell> grid(10 * 4, TermCell{'.', kPcPalette[7], kPcPalette[0]});
  view.DrawSymbols(HalfAndHalf(), CellArea{8, 3}, grid, 10);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) {
      const TermCell& cell = grid[y * 10 + x];
      // Each of the 8 cells covers 80 pixels, so the colour change at pixel 320 falls exactly
      // between cells 3 and 4.
      const int expected = x < 4 ? 4 : 1;
      // A cell of one colour can be a full block in the foreground or a blank on the background,
      // and either is accepted.
      const Rgb shown = cell.ch == U'█' ? cell.fg : cell.bg;
      EXPECT_EQ(NearestPcColor(shown), expected) << x << "," << y;
      EXPECT_EQ(shown.r, kPcPalette[expected].r);
      EXPECT_EQ(shown.b, kPcPalette[expected].b);
    }
  }
  // Index 8 is just right of the area in the first row; index 30 starts the row below it.
  EXPECT_EQ(grid[8].ch, U'.');  // outside the area: untouched
  EXPECT_EQ(grid[3 * 10].ch, U'.');
}

// A two-colour picture of fine black and white detail, as CGA shows: every
// cell in black and white only, never the grey of their blend; without the
// quadrants (the Linux console's font) in the half blocks alone.
TEST(PictureView, TwoColoursStayTwoAndAFontWithoutQuadrantsGetsHalfBlocks) {
  Picture picture{640, 200, std::vector<uint8_t>(640 * 200 * 3)};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The product term shifts the stripes across the frame, so that cells meet them in many
      // different positions.
      const uint8_t v = (x / 3 + y / 2 + x * y / 97) % 2 == 0 ? 0xFF : 0;
      std::fill_n(&picture.rgb[(y * 640 + x) * 3], 3, v);
    }
  }
  const std::u32string halves = U" █▀▄▌▐";
  for (const ColorDepth depth : {ColorDepth::kDirect, ColorDepth::kAnsi8}) {
    for (const bool quadrants : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(depth)) + (quadrants ? " quadrants" : ""));
      PictureView view(depth, quadrants);
      std::vector<TermCell> grid(80 * 25);
      view.DrawSymbols(picture, CellArea{80, 25}, grid, 80);
      std::set<char32_t> symbols;
      for (const TermCell& cell : grid) {
        for (const Rgb c : {cell.fg, cell.bg}) {
          // A blended grey would be nearest to 7 or 8 and fail here.
          const int pc = NearestPcColor(c);
          ASSERT_TRUE(pc == 0 || pc == 15) << pc;
        }
        symbols.insert(cell.ch);
      }
      for (const char32_t ch : symbols) {
        if (!quadrants) {
          EXPECT_NE(halves.find(ch), std::u32string::npos) << std::hex << static_cast<int>(ch);
        }
      }
      if (quadrants) {
        // There are only six symbols in the half-block set, so more than six kinds prove that
        // others were used too.
        EXPECT_GT(symbols.size(), halves.size());
      }
    }
  }
}

// Stripes of the 16 colours, colour k (k + 1) pixels wide, on colour 0.
Picture Stripes() {
  Picture picture{640, 200, std::vector<uint8_t>(640 * 200 * 3)};
  std::vector<int> colour_of_x(640, 0);
  // k is raised before it is added, so x moves on by the width of the stripe just drawn: stripes
  // start at 300, 301, 303, 306 and so on, and the last ends at 435.
  for (int k = 0, x = 300; k < 16; x += ++k) {
    for (int i = 0; i <= k; ++i) colour_of_x[x + i] = k;
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const Rgb c = kPcPalette[colour_of_x[x]];
      uint8_t* p = &picture.rgb[(y * 640 + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return picture;
}

// The colours (in percent) of the registers that sixel data draws with.
std::set<std::array<int, 3>> SixelColours(const std::string& sixels) {
  std::map<int, std::array<int, 3>> registers;
  std::set<std::array<int, 3>> used;
  // A '#' and a number either defines a register, when ";2;r;g;b" follows, or selects it for the
  // data after it. In "#12;2;100;33;33" the number takes two characters, so `next` is the index of
  // the first semicolon.
  for (std::size_t i = sixels.find('#'); i != std::string::npos; i = sixels.find('#', i + 1)) {
    std::size_t end = 0;
    const int n = std::stoi(sixels.substr(i + 1), &end);
    const std::size_t next = i + 1 + end;
    if (sixels[next] == ';') {
      int r = 0, g = 0, b = 0;
      EXPECT_EQ(std::sscanf(sixels.c_str() + next, ";2;%d;%d;%d", &r, &g, &b), 3);
      registers[n] = {r, g, b};
    } else if (sixels[next] >= '!' && sixels[next] <= '~') {
      used.insert(registers.at(n));
    }
  }
  return used;
}

TEST(PictureView, SixelsKeepEveryPcColourApart) {
  PictureView view(ColorDepth::kDirect, true);
  std::set<int> pc_colours;
  // 64 x 10 cells of 10 x 20 pixels make 640 x 200, the picture's own size, so even the stripe one
  // pixel wide has its place.
  for (const auto& c :
       SixelColours(view.DrawPixels(Stripes(), PixelProtocol::kSixel, {64, 10}, 10, 20))) {
    // Sixel colours are percentages, so they are scaled back to bytes to find the palette entry:
    // 33 becomes 84, close to 85. The checks below allow 5 points of rounding.
    const int pc = NearestPcColor(Rgb{static_cast<uint8_t>(c[0] * 255 / 100),
                                      static_cast<uint8_t>(c[1] * 255 / 100),
                                      static_cast<uint8_t>(c[2] * 255 / 100)});
    const Rgb p = kPcPalette[pc];
    EXPECT_NEAR(c[0], p.r * 100 / 255, 5) << pc;
    EXPECT_NEAR(c[1], p.g * 100 / 255, 5) << pc;
    EXPECT_NEAR(c[2], p.b * 100 / 255, 5) << pc;
    pc_colours.insert(pc);
  }
  // Two palette colours merged into one register would leave fewer than 16.
  EXPECT_EQ(pc_colours.size(), 16u);
}

TEST(PictureView, PixelImagesFillTheirArea) {
  PictureView view(ColorDepth::kDirect, true);
  const std::string sixels = view.DrawPixels(HalfAndHalf(), PixelProtocol::kSixel, {8, 3}, 10, 20);
  EXPECT_EQ(sixels.substr(0, 2), "\x1BP");
  // The last two numbers are the size in pixels: 8 cells of 10 across and 3 of 20 down.
  EXPECT_NE(sixels.find("\"1;1;80;60"), std::string::npos);  // 60 rows: ten bands of six
  const std::string kitty = view.DrawPixels(HalfAndHalf(), PixelProtocol::kKitty, {8, 3}, 10, 20);
  EXPECT_EQ(kitty.substr(0, 3), "\x1B_G");
  // About the frame's own pixels, placed on 8 x 3 cells.
  EXPECT_NE(kitty.find("s=640,v=201,c=8,r=3"), std::string::npos);
}

}  // namespace
}  // namespace cardioid
