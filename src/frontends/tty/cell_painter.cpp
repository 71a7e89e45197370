/*
 * Turns a grid of cells into terminal escape sequences, writing only the cells that differ from
 * the previous grid. Paint walks the grid row by row; for a cell to be written it moves the cursor
 * if needed, lets Displayed choose a form the terminal can show, has SetColors send the colours
 * that change, and appends the character. The remembered cells and colours carry over between
 * calls, so the output must reach the terminal complete and in order. Resize has to come before
 * the first Paint, as the size starts at 0 x 0.
 */
#include "frontends/tty/cell_painter.h"

#include <array>
#include <optional>
#include <utility>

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

// The block symbols that cover exactly the other part of a cell: the first
// of a pair covers less than half of it, or both half.
struct ComplementPair {
  char32_t less;
  char32_t more;
  bool halves;
};
constexpr std::array<ComplementPair, 8> kComplements = {{
    {U' ', U'█', false},
    {U'▘', U'▟', false},
    {U'▝', U'▙', false},
    {U'▖', U'▜', false},
    {U'▗', U'▛', false},
    {U'▀', U'▄', true},
    {U'▌', U'▐', true},
    {U'▚', U'▞', true},
}};

struct Complement {
  char32_t ch;
  bool fg_is_minor;  // the foreground covers less than half of the cell
};

// A half block never counts as minor, whichever of its pair is given: '▘' gives '▟' with true, '▀'
// gives '▄' with false.
std::optional<Complement> ComplementOf(char32_t ch) {
  for (const ComplementPair& pair : kComplements) {
    if (ch == pair.less) return Complement{pair.more, !pair.halves};
    if (ch == pair.more) return Complement{pair.less, false};
  }
  return std::nullopt;
}

bool Bright(Rgb color) {
  return NearestPcColor(color) >= 8;
}

void AppendRgb(std::string& out, const char* kind, Rgb c) {
  out += kind;
  out += ";2;" + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
}

}  // namespace

// On a tie the lower colour number wins; with no bit set in `among` the result is 0.
int NearestPcColor(Rgb color, uint16_t among) {
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    if ((among >> i & 1) == 0) continue;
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

TermCell CellPainter::Displayed(const TermCell& cell) const {
  if (depth_ != ColorDepth::kAnsi8 || !Bright(cell.bg)) return cell;
  const std::optional<Complement> complement = ComplementOf(cell.ch);
  // Of two bright colours, the one that covers more of the cell stays.
  if (!complement || (Bright(cell.fg) && !complement->fg_is_minor)) return cell;
  // For example, a space on bright white becomes '█' in bright white, with the old foreground
  // behind it.
  return TermCell{complement->ch, cell.bg, cell.fg};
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
      // The low three bits are the hue and bit 3 the brightness: colour 12 gives hue 4, ANSI 1, so
      // 91 with 16 colours, "1;31" with bold, 31 without.
      const int ansi = kAnsiOfPc[pc & 7];
      if (depth_ == ColorDepth::kAnsi16) {
        out += std::to_string((pc < 8 ? 30 : 90) + ansi);
      } else if (depth_ == ColorDepth::kAnsi8) {
        // Bold stays on until 22 ends it, so a dark foreground has to send it too.
        out += (pc < 8 ? "22;" : "1;") + std::to_string(30 + ansi);
      } else {
        out += std::to_string(30 + ansi);
      }
    }
  }
  if (bg_changes) {
    separate();
    if (depth_ == ColorDepth::kDirect) {
      AppendRgb(out, "48", cell.bg);
    } else {
      // A bright background it cannot show takes its dark counterpart.
      const int pc = NearestPcColor(cell.bg);
      out +=
          std::to_string((depth_ == ColorDepth::kAnsi16 && pc >= 8 ? 100 : 40) + kAnsiOfPc[pc & 7]);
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
  // Nothing is known of where the cursor was left, so the first cell written is always preceded by
  // a move.
  int cursor_row = -1;
  int cursor_col = -1;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      const std::size_t i = static_cast<std::size_t>(row) * cols_ + col;
      if (!full && Same(shown_[i], cells[i])) continue;
      if (row != cursor_row || col != cursor_col) MoveTo(row + 1, col + 1, out);
      const TermCell shown = Displayed(cells[i]);
      SetColors(shown, out);
      AppendUtf8(out, shown.ch);
      // The cell as asked for is kept, not its exchanged form, which would differ from the same
      // request next time and be written again.
      shown_[i] = cells[i];
      cursor_row = row;
      cursor_col = col + 1 < cols_ ? col + 1 : -1;  // no guessing across the wrap
    }
  }
}

}  // namespace cardioid
