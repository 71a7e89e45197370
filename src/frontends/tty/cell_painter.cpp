#include "frontends/tty/cell_painter.h"

#include <array>

#include "frontends/common/cp437.h"

namespace cardioid {

namespace {

bool Same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool Same(const TermCell& a, const TermCell& b) {
  return a.ch == b.ch && Same(a.fg, b.fg) && Same(a.bg, b.bg);
}

// ANSI numbers its colours red first, the PC blue first.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendRgb(std::string& out, const char* kind, Rgb c) {
  out += kind;
  out += ";2;" + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
}

}  // namespace

int NearestPcColor(Rgb color, int count) {
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const Rgb p = kPcPalette[i];
    const int dr = p.r - color.r, dg = p.g - color.g, db = p.b - color.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

void CellPainter::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  valid_ = false;
}

void CellPainter::MoveTo(int row, int col, std::string& out) {
  out += "\x1B[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

void CellPainter::SetColors(const TermCell& cell, std::string& out) {
  const bool fg_changes = !colors_known_ || !Same(cell.fg, fg_);
  const bool bg_changes = !colors_known_ || !Same(cell.bg, bg_);
  if (!fg_changes && !bg_changes) return;
  out += "\x1B[";
  const auto separate = [&out] {
    if (out.back() != '[') out += ';';
  };
  if (fg_changes) {
    if (depth_ == ColorDepth::kDirect) {
      AppendRgb(out, "38", cell.fg);
    } else {
      const int pc = NearestPcColor(cell.fg);
      const int ansi = kAnsiOfPc[pc & 7];
      if (depth_ == ColorDepth::kAnsi16) {
        out += std::to_string((pc < 8 ? 30 : 90) + ansi);
      } else {
        out += (pc < 8 ? "22;" : "1;") + std::to_string(30 + ansi);
      }
    }
  }
  if (bg_changes) {
    separate();
    if (depth_ == ColorDepth::kDirect) {
      AppendRgb(out, "48", cell.bg);
    } else {
      const int pc = NearestPcColor(cell.bg, depth_ == ColorDepth::kAnsi16 ? 16 : 8);
      out += std::to_string((pc < 8 ? 40 : 100) + kAnsiOfPc[pc & 7]);
    }
  }
  out += 'm';
  fg_ = cell.fg;
  bg_ = cell.bg;
  colors_known_ = true;
}

void CellPainter::Paint(const std::vector<TermCell>& cells, std::string& out) {
  const bool full = !valid_;
  if (full) {
    out += "\x1B[0m\x1B[H\x1B[2J";
    shown_.assign(cells.size(), TermCell{});
    colors_known_ = false;
    valid_ = true;
  }
  int cursor_row = -1;
  int cursor_col = -1;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      const std::size_t i = static_cast<std::size_t>(row) * cols_ + col;
      if (!full && Same(shown_[i], cells[i])) continue;
      if (row != cursor_row || col != cursor_col) MoveTo(row + 1, col + 1, out);
      SetColors(cells[i], out);
      AppendUtf8(out, cells[i].ch);
      shown_[i] = cells[i];
      cursor_row = row;
      cursor_col = col + 1 < cols_ ? col + 1 : -1;  // no guessing across the wrap
    }
  }
}

}  // namespace cardioid
