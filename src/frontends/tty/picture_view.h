#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontends/common/render.h"
#include "frontends/tty/cell_painter.h"

namespace cardioid {

// How a terminal shows pixels, if it can.
enum class PixelProtocol { kNone, kSixel, kKitty };

// Cells of the terminal: `cols` x `rows` of them, after `left` columns and
// `top` rows.
struct CellArea {
  int cols;
  int rows;
  int left = 0;
  int top = 0;
};

// The largest area of at most cols x rows cells that has the 4:3 shape of
// the PC's monitor, for cells `cell_aspect` times as high as wide, centred
// in them as the window centres its monitor.
CellArea FitPicture(int cols, int rows, double cell_aspect);

// Shows `outline`, in frame pixels, over the picture drawn into `area` of
// `grid` at cell resolution: each cell the outline passes through once
// takes the inverse PC colours, since a one-pixel line is lost where
// several pixels share a cell.
void MarkOutline(FrameRect outline, CellArea area, std::vector<TermCell>& grid, int grid_cols);

// The PC pixel a click on cell (col, row), 1-based, points at when the
// picture fills `area`: the first pixel that
// MarkOutline shows in that cell (the first in an even column); nullopt
// outside the area.
std::optional<std::pair<int, int>> PixelOfCell(CellArea area, int col, int row);

// Shows the 640 x 200 graphics frame in a terminal, through chafa: as block
// symbols in character cells, or as a sixel or kitty image.
class PictureView {
 public:
  // Block symbols suited to the terminal's colours and font.
  PictureView(ColorDepth depth, bool quadrants);
  ~PictureView();
  PictureView(const PictureView&) = delete;
  PictureView& operator=(const PictureView&) = delete;

  // What the environment (TERM and the like) says the terminal speaks.
  PixelProtocol ProtocolFromEnvironment() const { return environment_protocol_; }

  // Draws the picture as symbols into `area` of `grid`, a terminal of
  // `grid_cols` columns.
  void DrawSymbols(const Picture& picture, CellArea area, std::vector<TermCell>& grid,
                   int grid_cols);
  // The same for a picture of any colours (the explorer's smooth ones):
  // each cell in the colours chafa gives it.
  void DrawColourSymbols(const Picture& picture, CellArea area, std::vector<TermCell>& grid,
                         int grid_cols);
  // The picture as an image the size of `area`, cells being cell_width x
  // cell_height pixels, to be printed at the area's top left cell.
  std::string DrawPixels(const Picture& picture, PixelProtocol protocol, CellArea area,
                         int cell_width, int cell_height);

 private:
  struct Chafa;
  // Draws the symbols; each cell's colours the nearest PC colour among
  // `among` (bit i for colour i), or chafa's own without it.
  void Symbols(const Picture& picture, CellArea area, std::vector<TermCell>& grid, int grid_cols,
               std::optional<uint16_t> among);

  std::unique_ptr<Chafa> chafa_;
  PixelProtocol environment_protocol_ = PixelProtocol::kNone;
};

}  // namespace cardioid
