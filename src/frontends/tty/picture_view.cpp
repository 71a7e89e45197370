#include "frontends/tty/picture_view.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>

namespace cardioid {

namespace {

template <class T, void (*Free)(T*)>
struct ChafaDeleter {
  void operator()(T* p) const { Free(p); }
};
using ConfigPtr =
    std::unique_ptr<ChafaCanvasConfig, ChafaDeleter<ChafaCanvasConfig, chafa_canvas_config_unref>>;
using CanvasPtr = std::unique_ptr<ChafaCanvas, ChafaDeleter<ChafaCanvas, chafa_canvas_unref>>;
using SymbolMapPtr =
    std::unique_ptr<ChafaSymbolMap, ChafaDeleter<ChafaSymbolMap, chafa_symbol_map_unref>>;
using TermInfoPtr =
    std::unique_ptr<ChafaTermInfo, ChafaDeleter<ChafaTermInfo, chafa_term_info_unref>>;

Rgb Unpack(gint packed) {
  const auto v = static_cast<uint32_t>(packed);
  return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The picture as opaque RGBA (chafa 1.12 mixes up the colours of plain RGB
// sixel images), scaled to width x height by repeating pixels, so that every
// colour stays a PC colour.
std::vector<uint8_t> ScaleNearest(const Picture& picture, int width, int height) {
  std::vector<uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const int sy = y * picture.height / height;
    for (int x = 0; x < width; ++x) {
      const int sx = x * picture.width / width;
      const uint8_t* from = &picture.rgb[(static_cast<std::size_t>(sy) * picture.width + sx) * 3];
      uint8_t* to = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      std::copy_n(from, 3, to);
      to[3] = 0xFF;
    }
  }
  return out;
}

// The PC colours a picture holds, bit i for colour i.
uint16_t ColoursIn(const Picture& picture) {
  uint16_t colours = 0;
  Rgb last{1, 2, 3};  // no PC colour
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    const Rgb rgb{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
    if (rgb.r == last.r && rgb.g == last.g && rgb.b == last.b) continue;
    last = rgb;
    colours |= static_cast<uint16_t>(1 << NearestPcColor(rgb));
  }
  return colours;
}

void Draw(ChafaCanvas* canvas, const std::vector<uint8_t>& rgba, int width, int height) {
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height,
                               width * 4);
}

}  // namespace

struct PictureView::Chafa {
  TermInfoPtr term_info;
  SymbolMapPtr symbols;
  ConfigPtr symbol_config;
  CanvasPtr symbol_canvas;
  CellArea symbol_area{0, 0};
};

CellArea FitPicture(int cols, int rows, double cell_aspect) {
  int fit_rows = rows;
  int fit_cols = static_cast<int>(std::lround(rows * cell_aspect * 4 / 3));
  if (fit_cols > cols) {
    fit_cols = cols;
    fit_rows = static_cast<int>(std::lround(cols * 3 / (4 * cell_aspect)));
  }
  fit_cols = std::max(1, fit_cols);
  fit_rows = std::clamp(fit_rows, 1, rows);
  return {fit_cols, fit_rows, std::max(0, (cols - fit_cols) / 2), (rows - fit_rows) / 2};
}

void MarkOutline(FrameRect outline, CellArea area, std::vector<TermCell>& grid, int grid_cols) {
  const auto cell_x = [&](int x) {
    return std::clamp(x, 0, ScreenWidth - 1) * area.cols / ScreenWidth;
  };
  const auto cell_y = [&](int y) {
    return std::clamp(y, 0, ScreenHeight - 1) * area.rows / ScreenHeight;
  };
  const int left = cell_x(outline.x1);
  const int right = cell_x(outline.x2);
  const int top = cell_y(outline.y1);
  const int bottom = cell_y(outline.y2);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (y != top && y != bottom && x != left && x != right) continue;
      TermCell& cell = grid[static_cast<std::size_t>(area.top + y) * grid_cols + area.left + x];
      cell.fg = kPcPalette[NearestPcColor(cell.fg) ^ 15];
      cell.bg = kPcPalette[NearestPcColor(cell.bg) ^ 15];
    }
  }
}

std::optional<std::pair<int, int>> PixelOfCell(CellArea area, int col, int row) {
  col -= area.left;
  row -= area.top;
  if (col < 1 || row < 1 || col > area.cols || row > area.rows) return std::nullopt;
  // The inverse of MarkOutline's pixel to cell, rounded up where a cell
  // starts inside a pixel; the column up to even too, so that a zoom box,
  // whose left column is even, placed there is shown in this cell.
  const int x = ((col - 1) * ScreenWidth + area.cols - 1) / area.cols;
  const int y = ((row - 1) * ScreenHeight + area.rows - 1) / area.rows;
  return std::pair{std::min(x + x % 2, ScreenWidth - 2), y};
}

PictureView::PictureView(ColorDepth depth, bool quadrants) : chafa_(std::make_unique<Chafa>()) {
  ChafaTermDb* db = chafa_term_db_get_default();
  gchar** environment = g_get_environ();
  chafa_->term_info.reset(chafa_term_db_detect(db, environment));
  g_strfreev(environment);
  if (chafa_term_info_have_seq(chafa_->term_info.get(),
                               CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    environment_protocol_ = PixelProtocol::kKitty;
  } else if (chafa_term_info_have_seq(chafa_->term_info.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    environment_protocol_ = PixelProtocol::kSixel;
  }
  // The terminal may speak a protocol its name does not tell; the sequences
  // are the same everywhere.
  TermInfoPtr fallback(chafa_term_db_get_fallback_info(db));
  chafa_term_info_supplement(chafa_->term_info.get(), fallback.get());

  chafa_->symbols.reset(chafa_symbol_map_new());
  // With 8 colours and bold a cell's bright colour must be able to go in
  // front: only symbols whose complement is a symbol too. A font without
  // the quadrants (and the eighths beside them) gets the half blocks alone.
  const int halves = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
  const int tags = !quadrants                    ? halves
                   : depth == ColorDepth::kAnsi8 ? halves | CHAFA_SYMBOL_TAG_QUAD
                                                 : CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE;
  chafa_symbol_map_add_by_tags(chafa_->symbols.get(), static_cast<ChafaSymbolTags>(tags));
}

PictureView::~PictureView() = default;

void PictureView::DrawSymbols(const Picture& picture, CellArea area, std::vector<TermCell>& grid,
                              int grid_cols) {
  Symbols(picture, area, grid, grid_cols, ColoursIn(picture));
}

void PictureView::DrawColourSymbols(const Picture& picture, CellArea area,
                                    std::vector<TermCell>& grid, int grid_cols) {
  Symbols(picture, area, grid, grid_cols, std::nullopt);
}

void PictureView::Symbols(const Picture& picture, CellArea area, std::vector<TermCell>& grid,
                          int grid_cols, std::optional<uint16_t> among) {
  Chafa& c = *chafa_;
  if (!c.symbol_canvas || area.cols != c.symbol_area.cols || area.rows != c.symbol_area.rows) {
    c.symbol_config.reset(chafa_canvas_config_new());
    ChafaCanvasConfig* config = c.symbol_config.get();
    chafa_canvas_config_set_geometry(config, area.cols, area.rows);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_symbol_map(config, c.symbols.get());
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    c.symbol_canvas.reset(chafa_canvas_new(config));
    c.symbol_area = area;
  }
  ChafaCanvas* canvas = c.symbol_canvas.get();
  Draw(canvas, ScaleNearest(picture, picture.width, picture.height), picture.width, picture.height);
  for (int y = 0; y < area.rows; ++y) {
    for (int x = 0; x < area.cols; ++x) {
      gint fg = 0;
      gint bg = 0;
      chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
      // A frame of PC colours shows only those of the picture; a blend of
      // two (black and white as grey) is chafa's.
      const auto colour = [among](gint packed) {
        return among ? kPcPalette[NearestPcColor(Unpack(packed), *among)] : Unpack(packed);
      };
      TermCell& cell = grid[static_cast<std::size_t>(area.top + y) * grid_cols + area.left + x];
      cell.ch = chafa_canvas_get_char_at(canvas, x, y);
      cell.bg = colour(bg < 0 ? fg : bg);
      cell.fg = fg < 0 ? cell.bg : colour(fg);
    }
  }
}

std::string PictureView::DrawPixels(const Picture& picture, PixelProtocol protocol, CellArea area,
                                    int cell_width, int cell_height) {
  ConfigPtr config(chafa_canvas_config_new());
  int width = area.cols * cell_width;
  int height = area.rows * cell_height;
  if (protocol == PixelProtocol::kKitty) {
    // The terminal scales the image to the area: send about the frame's own
    // pixels rather than the screen's.
    width = area.cols * ((picture.width + area.cols - 1) / area.cols);
    height = area.rows * ((picture.height + area.rows - 1) / area.rows);
    chafa_canvas_config_set_geometry(config.get(), area.cols, area.rows);
    chafa_canvas_config_set_cell_geometry(config.get(), width / area.cols, height / area.rows);
    chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_KITTY);
  } else {
    // Sixels come in bands of six rows; an image of whole bands keeps its
    // last rows. The image is laid out in pixels, so one tall "row" does.
    height -= height % 6;
    chafa_canvas_config_set_geometry(config.get(), area.cols, 1);
    chafa_canvas_config_set_cell_geometry(config.get(), cell_width, height);
    chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_SIXELS);
  }
  // Chafa fits a sixel palette to the image, which merges the rare colours of
  // a picture with their neighbours; its fixed 240 colours keep all 16 apart,
  // each within a few percent.
  chafa_canvas_config_set_canvas_mode(config.get(), protocol == PixelProtocol::kKitty
                                                        ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                        : CHAFA_CANVAS_MODE_INDEXED_240);
  chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
  CanvasPtr canvas(chafa_canvas_new(config.get()));
  Draw(canvas.get(), ScaleNearest(picture, width, height), width, height);
  GString* printed = chafa_canvas_print(canvas.get(), chafa_->term_info.get());
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  return out;
}

}  // namespace cardioid
