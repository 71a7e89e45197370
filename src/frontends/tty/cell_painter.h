#pragma once

#include <string>
#include <vector>

#include "platform/palette.h"

namespace cardioid {

// How the terminal takes colours: 24-bit RGB, the 16 ANSI colours, 8 with
// bold for the bright foregrounds, or 8 alone (the bright ones shown dark).
enum class ColorDepth { kDirect, kAnsi16, kAnsi8, kAnsi8NoBold };

// One character cell of the terminal.
struct TermCell {
  char32_t ch = ' ';
  Rgb fg{};
  Rgb bg{};
};

// The PC colour nearest to an RGB value, among the colours of `among` (bit
// i for colour i).
int NearestPcColor(Rgb color, uint16_t among = 0xFFFF);

// Keeps what the terminal shows and writes only the cells that change. With 8
// colours and bold only a foreground can be bright, so a block whose
// background is bright is written as its complement with the colours
// exchanged, unless its foreground is bright too and covers as much.
class CellPainter {
 public:
  explicit CellPainter(ColorDepth depth) : depth_(depth) {}

  // The terminal's size; what it showed is forgotten.
  void Resize(int cols, int rows);
  // The terminal's contents are unknown (after a picture, a suspend): the
  // next Paint clears it and draws every cell.
  void Invalidate() { valid_ = false; }
  // Colours set by others; the next change of colour is written in full.
  void ForgetColors() { colors_known_ = false; }

  // Appends the output that turns what the terminal shows into `cells`
  // (cols x rows, row by row).
  void Paint(const std::vector<TermCell>& cells, std::string& out);

  // Moves the cursor; rows and columns count from 1.
  static void MoveTo(int row, int col, std::string& out);

 private:
  TermCell Displayed(const TermCell& cell) const;
  void SetColors(const TermCell& cell, std::string& out);

  ColorDepth depth_;
  int cols_ = 0;
  int rows_ = 0;
  std::vector<TermCell> shown_;
  bool valid_ = false;
  bool colors_known_ = false;
  Rgb fg_{};
  Rgb bg_{};
};

}  // namespace cardioid
