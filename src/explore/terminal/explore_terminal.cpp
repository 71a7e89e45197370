// The explorer in a terminal: the terminal frontend's units (its set-up and
// restoring, its input decoding and its picture drawing through chafa) around
// the explorer, its worker and its frames, as the window has them. The
// picture takes every row but the last, which holds the status line.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "explore/explore_window.h"
#include "explore/frames.h"
#include "explore/worker.h"
#include "frontends/common/font.h"
#include "frontends/tty/cell_painter.h"
#include "frontends/tty/picture_view.h"
#include "frontends/tty/terminal.h"
#include "frontends/tty/terminal_caps.h"
#include "frontends/tty/terminal_input.h"
#include "platform/program_exit.h"

namespace cardioid::explore {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the picture is sent while it grows: a pixel image costs far more
// bytes than symbols.
constexpr Clock::duration kFrameInterval = milliseconds(40);
constexpr Clock::duration kPixelFrameInterval = milliseconds(200);
// Smaller cells than these are taken for a terminal that reports nonsense.
constexpr int kMinPixelCellWidth = 4;
constexpr int kMinPixelCellHeight = 6;

// The clock of a held zoom, in seconds.
double Seconds(Clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

constexpr const char* kAskAttributes = "\x1B[c";
// How long the end waits for the answer to kAskAttributes that has not come:
// once the terminal is given back it would reach the shell as typed text.
constexpr Clock::duration kAnswerWait = milliseconds(300);
constexpr const char* kDeleteKittyImages = "\x1B_Ga=d,d=A,q=2\x1B\\";

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Alt+Left and Alt+Right as xterm and its kin send them.
const std::vector<KeySequence> kAltArrows = {{"\x1B[1;3D", {0, kAltLeftScan}},
                                             {"\x1B[1;3C", {0, kAltRightScan}}};

// `text` in cells from `col` of row `row` of `grid`, cut at its edge.
void PutText(std::vector<TermCell>& grid, int cols, int row, int col, const std::string& text,
             Rgb fg, Rgb bg) {
  for (std::size_t k = 0; k < text.size() && col + static_cast<int>(k) < cols; ++k) {
    grid[static_cast<std::size_t>(row) * cols + col + k] =
        TermCell{static_cast<unsigned char>(text[k]), fg, bg};
  }
}

class TerminalExplorer {
 public:
  TerminalExplorer(std::unique_ptr<Terminal> terminal, Explorer& explorer)
      : terminal_(std::move(terminal)),
        explorer_(explorer),
        input_(Keys(terminal_->Caps())),
        painter_(terminal_->Caps().depth),
        picture_view_(terminal_->Caps().depth, terminal_->Caps().quadrants),
        protocol_(picture_view_.ProtocolFromEnvironment()) {}
  ~TerminalExplorer();
  TerminalExplorer(const TerminalExplorer&) = delete;
  TerminalExplorer& operator=(const TerminalExplorer&) = delete;

  int Run();

 private:
  static std::vector<KeySequence> Keys(const TerminalCaps& caps);
  bool UsePixels() const;
  int CellWidth() const { return UsePixels() ? size_.cell_width : kGlyphWidth; }
  int CellHeight() const { return UsePixels() ? size_.cell_height : kGlyphHeight; }
  int PictureRows() const { return std::max(size_.rows - 1, 1); }
  void Relayout();
  // Whether the program is to end: the signal's status, or 0 to go on.
  int HandleSignals();
  void ReadInput(std::optional<Clock::time_point> deadline);
  void Pointer(const TerminalMouse& mouse);
  void Held(const TerminalMouse& mouse, deep::Position at);
  void Follow();
  void Draw();
  // The rectangle of a right drag.
  std::optional<std::array<int, 4>> Outline() const;
  void DrawOutline(const std::array<int, 4>& corners);
  void MarkOutline(const std::array<int, 4>& corners);
  void DrawPicture(std::string& out);
  void DrawHelp(std::string& out);
  void DrawStatus(std::string& out);
  std::string StatusRow() const;
  void ForgetPixelImage(std::string& out);
  void AwaitAttributes();

  std::unique_ptr<Terminal> terminal_;
  Explorer& explorer_;
  InputDecoder input_;
  CellPainter painter_;
  PictureView picture_view_;
  PixelProtocol protocol_;
  Terminal::Size size_{};
  bool attributes_answered_ = false;

  std::optional<Worker> worker_;
  std::shared_ptr<Picture> shown_;
  bool stored_ = false;
  // The frame the picture is composed into, as the window's buffer is.
  std::vector<uint32_t> pixels_;
  FrameBuffer frame_;
  Frames frames_;
  std::vector<TermCell> grid_;  // the picture's rows
  bool stale_ = true;           // the terminal does not show the frame
  bool help_drawn_ = false;
  std::optional<std::array<int, 4>> outline_drawn_;
  bool pixel_image_shown_ = false;
  std::string status_drawn_;
  // What the terminal shows is the finished picture and what the explorer
  // said since the last input.
  bool drawn_final_ = false;
  Clock::time_point next_frame_{};
  Clock::time_point last_cycle_ = Clock::now();
};

std::vector<KeySequence> TerminalExplorer::Keys(const TerminalCaps& caps) {
  std::vector<KeySequence> keys = caps.keys;
  keys.insert(keys.end(), kAltArrows.begin(), kAltArrows.end());
  return keys;
}

TerminalExplorer::~TerminalExplorer() {
  worker_.reset();
  std::string out;
  ForgetPixelImage(out);
  try {
    terminal_->Write(out);
    AwaitAttributes();
  } catch (const ProgramExit&) {
    // The terminal is gone; there is nothing left to tidy.
  }
}

bool TerminalExplorer::UsePixels() const {
  return protocol_ != PixelProtocol::kNone && size_.cell_width >= kMinPixelCellWidth &&
         size_.cell_height >= kMinPixelCellHeight;
}

// The terminal's size, and the explorer's picture the size of its cells but
// the last row's.
void TerminalExplorer::Relayout() {
  size_ = terminal_->QuerySize();
  painter_.Resize(size_.cols, PictureRows());
  grid_.assign(static_cast<std::size_t>(size_.cols) * PictureRows(), TermCell{' ', kBlack, kBlack});
  const int width = size_.cols * CellWidth();
  const int height = PictureRows() * CellHeight();
  if (width != frame_.width || height != frame_.height) {
    // What the frames kept of the old frame's places has no place in this
    // one.
    frames_ = Frames{};
    pixels_.assign(static_cast<std::size_t>(width) * height, 0);
    frame_ = {reinterpret_cast<uint8_t*>(pixels_.data()), width * 4, width, height, FrameFormat{}};
    explorer_.Resize(width, height);
  }
  pixel_image_shown_ = false;
  status_drawn_.clear();
  stale_ = true;
  drawn_final_ = false;
  next_frame_ = {};
}

int TerminalExplorer::HandleSignals() {
  const Terminal::Signals signals = terminal_->TakeSignals();
  if (signals.exit != 0) return 128 + signals.exit;
  std::string before_stop;
  if (signals.suspend) ForgetPixelImage(before_stop);
  if (terminal_->FollowStops(signals, before_stop)) {
    painter_.Invalidate();
    Relayout();
  }
  return 0;
}

void TerminalExplorer::ReadInput(std::optional<Clock::time_point> deadline) {
  const std::string bytes = terminal_->Read(deadline);
  const Clock::time_point now = Clock::now();
  input_.Feed(bytes, now);
  for (const TerminalInput& in : input_.Take(now)) {
    drawn_final_ = false;
    if (const auto* answer = std::get_if<DeviceAttributes>(&in)) {
      attributes_answered_ = true;
      if (answer->sixel && protocol_ == PixelProtocol::kNone) {
        protocol_ = PixelProtocol::kSixel;
        if (UsePixels()) Relayout();
      }
    } else if (const auto* key = std::get_if<KeyPress>(&in)) {
      explorer_.Key(*key);
    } else {
      Pointer(std::get<TerminalMouse>(in));
    }
  }
}

// A report at a cell points at the middle of the cell's pixels.
void TerminalExplorer::Pointer(const TerminalMouse& mouse) {
  const int col = std::clamp(mouse.col, 1, size_.cols);
  const int row = std::clamp(mouse.row, 1, PictureRows());
  const int x = (col - 1) * CellWidth() + CellWidth() / 2;
  const int y = (row - 1) * CellHeight() + CellHeight() / 2;
  if (mouse.button == TerminalButton::Middle || explorer_.Holding())
    return Held(mouse, {double(x), double(y)});
  const PointerButton button =
      mouse.button == TerminalButton::Right ? PointerButton::Right : PointerButton::Left;
  switch (mouse.action) {
    case MouseAction::Press:
      return explorer_.Pointer({PointerAction::Press, button, x, y});
    case MouseAction::Release:
      return explorer_.Pointer({PointerAction::Release, button, x, y});
    case MouseAction::Drag:
      return explorer_.Pointer({PointerAction::Move, PointerButton::None, x, y});
    case MouseAction::WheelUp:
      return explorer_.Pointer({PointerAction::Wheel, PointerButton::None, x, y, 1});
    case MouseAction::WheelDown:
      return explorer_.Pointer({PointerAction::Wheel, PointerButton::None, x, y, -1});
  }
}

// The middle button held zooms in about the pointer, as in the window, and
// goes on about where it is dragged; the release of any button ends it (the
// byte form's release names none).
void TerminalExplorer::Held(const TerminalMouse& mouse, deep::Position at) {
  switch (mouse.action) {
    case MouseAction::Press:
      if (!explorer_.Holding()) explorer_.HoldStart(at, true, Seconds(Clock::now()));
      return;
    case MouseAction::Drag:
      return explorer_.HoldMove(at);
    case MouseAction::Release:
      return explorer_.HoldEnd(Seconds(Clock::now()));
    case MouseAction::WheelUp:
    case MouseAction::WheelDown:
      return;
  }
}

// A new picture: what is shown now becomes the backdrop it grows over.
void TerminalExplorer::Follow() {
  const std::shared_ptr<Picture> current = explorer_.CurrentPicture();
  if (current == shown_) return;
  if (shown_) frames_.Follow(frame_, shown_->ViewNow(), current->ViewNow());
  shown_ = current;
  stored_ = current->Finished();
  stale_ = true;
  worker_->Start(current, explorer_.PreviousPicture());
}

void TerminalExplorer::ForgetPixelImage(std::string& out) {
  if (pixel_image_shown_ && protocol_ == PixelProtocol::kKitty) out += kDeleteKittyImages;
  if (pixel_image_shown_) painter_.Invalidate();
  pixel_image_shown_ = false;
}

// The rectangle's corners in frame pixels.
std::optional<std::array<int, 4>> TerminalExplorer::Outline() const {
  const auto rect = explorer_.Rectangle();
  if (!rect) return std::nullopt;
  const auto x = [this](int v) { return std::clamp(v, 0, frame_.width - 1); };
  const auto y = [this](int v) { return std::clamp(v, 0, frame_.height - 1); };
  return std::array{
      x(std::min(rect->first.x, rect->second.x)), y(std::min(rect->first.y, rect->second.y)),
      x(std::max(rect->first.x, rect->second.x)), y(std::max(rect->first.y, rect->second.y))};
}

// Into the frame, as the window draws it, its sides an eighth of a cell
// thick.
void TerminalExplorer::DrawOutline(const std::array<int, 4>& corners) {
  const auto [x0, y0, x1, y1] = corners;
  const int wide = std::max(1, CellWidth() / 8);
  const int high = std::max(1, CellHeight() / 8);
  const uint32_t white = frame_.format.Map(kWhite);
  const auto fill = [&](int x, int y, int width, int height) {
    frames_.Cover(frame_, x, y, width, height);
    for (int j = std::max(y, 0); j < std::min(y + height, frame_.height); ++j) {
      for (int i = std::max(x, 0); i < std::min(x + width, frame_.width); ++i) {
        frame_.Put(frame_.Row(j), i, white);
      }
    }
  };
  fill(x0, y0, x1 - x0 + 1, high);
  fill(x0, y1 - high + 1, x1 - x0 + 1, high);
  fill(x0, y0, wide, y1 - y0 + 1);
  fill(x1 - wide + 1, y0, wide, y1 - y0 + 1);
}

// Over the symbols, as white lines through the middles of the cells of its
// corners, where the pointer's reports put them: a line thinner than a cell
// is lost among the symbols.
void TerminalExplorer::MarkOutline(const std::array<int, 4>& corners) {
  const int c0 = corners[0] / CellWidth(), r0 = corners[1] / CellHeight();
  const int c1 = corners[2] / CellWidth(), r1 = corners[3] / CellHeight();
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const bool top = r == r0, bottom = r == r1, left = c == c0, right = c == c1;
      if (!top && !bottom && !left && !right) continue;
      TermCell& cell = grid_[static_cast<std::size_t>(r) * size_.cols + c];
      cell.fg = kWhite;
      if (!top && !bottom) {
        cell.ch = U'│';
      } else if (left) {
        cell.ch = top ? U'┌' : U'└';
      } else {
        cell.ch = !right ? U'─' : top ? U'┐' : U'┘';
      }
    }
  }
}

void TerminalExplorer::DrawPicture(std::string& out) {
  frames_.Compose(frame_, *shown_, explorer_.Colors(), explorer_.Threads() + 1,
                  explorer_.Cycling());
  const bool painted = !frames_.Changed(false).empty();
  const std::optional<std::array<int, 4>> outline = Outline();
  if (outline && UsePixels()) DrawOutline(*outline);
  if (!painted && !stale_ && !help_drawn_ && outline == outline_drawn_) return;
  outline_drawn_ = outline;
  cardioid::Picture picture{frame_.width, frame_.height, {}};
  picture.rgb.reserve(pixels_.size() * 3);
  for (const uint32_t pixel : pixels_) {
    const Rgb c = frame_.format.Unmap(pixel);
    picture.rgb.insert(picture.rgb.end(), {c.r, c.g, c.b});
  }
  const CellArea area{size_.cols, PictureRows()};
  if (UsePixels()) {
    if (!pixel_image_shown_) {
      std::fill(grid_.begin(), grid_.end(), TermCell{' ', kBlack, kBlack});
      painter_.Paint(grid_, out);
    }
    if (protocol_ == PixelProtocol::kKitty) out += kDeleteKittyImages;
    CellPainter::MoveTo(1, 1, out);
    out += picture_view_.DrawPixels(picture, protocol_, area, size_.cell_width, size_.cell_height);
    painter_.ForgetColors();
    pixel_image_shown_ = true;
  } else {
    picture_view_.DrawColourSymbols(picture, area, grid_, size_.cols);
    if (outline) MarkOutline(*outline);
    painter_.Paint(grid_, out);
  }
  help_drawn_ = false;
  stale_ = false;
}

// The help over a dark screen: text over a pixel image is lost in many
// terminals.
void TerminalExplorer::DrawHelp(std::string& out) {
  if (help_drawn_) return;
  ForgetPixelImage(out);
  std::fill(grid_.begin(), grid_.end(), TermCell{' ', kBlack, kBlack});
  int row = 1;
  for (const std::string& line : Explorer::HelpLines()) {
    if (row >= PictureRows()) break;
    PutText(grid_, size_.cols, row++, 2, line, kWhite, kBlack);
  }
  painter_.Paint(grid_, out);
  help_drawn_ = true;
}

// The prompt, else the last message and the status (when asked for) or the
// view.
std::string TerminalExplorer::StatusRow() const {
  if (const auto prompt = explorer_.Prompt()) return *prompt;
  std::string row = explorer_.Message();
  if (!row.empty()) row += "  ";
  return row + (explorer_.StatusShown() ? explorer_.StatusText() : explorer_.Title());
}

void TerminalExplorer::DrawStatus(std::string& out) {
  std::string text = StatusRow();
  text.resize(static_cast<std::size_t>(size_.cols), ' ');
  // Written as it is: nothing in it may reach the terminal as a control.
  for (char& c : text) {
    if (c < ' ' || c > '~') c = '?';
  }
  if (text == status_drawn_) return;
  CellPainter::MoveTo(size_.rows, 1, out);
  out += "\x1B[0;7m";  // reverse video, which every terminal shows
  // The last cell is left alone: a terminal that wraps there would scroll.
  out += text.substr(0, text.size() - 1);
  out += "\x1B[0m";
  painter_.ForgetColors();
  status_drawn_ = text;
}

void TerminalExplorer::Draw() {
  const bool finished = shown_->Finished();  // before its last rows are composed
  std::string out;
  if (explorer_.HelpShown()) {
    // The frame goes on following the pictures behind the help: the next
    // picture grows over it once the help goes.
    frames_.Compose(frame_, *shown_, explorer_.Colors(), explorer_.Threads() + 1,
                    explorer_.Cycling());
    DrawHelp(out);
  } else {
    DrawPicture(out);
  }
  if (size_.rows > 1) DrawStatus(out);
  if (!out.empty()) terminal_->Write(out);
  drawn_final_ = finished;
  next_frame_ = Clock::now() + (UsePixels() ? kPixelFrameInterval : kFrameInterval);
}

// Keys typed meanwhile are dropped: the explorer is ending.
void TerminalExplorer::AwaitAttributes() {
  const Clock::time_point deadline = Clock::now() + kAnswerWait;
  while (!attributes_answered_ && Clock::now() < deadline) {
    const std::string bytes = terminal_->Read(deadline);
    const Clock::time_point now = Clock::now();
    input_.Feed(bytes, now);
    for (const TerminalInput& in : input_.Take(now)) {
      if (std::holds_alternative<DeviceAttributes>(in)) attributes_answered_ = true;
    }
  }
}

int TerminalExplorer::Run() {
  // The answer, read with the keys, tells whether the terminal shows sixels.
  terminal_->Write(kAskAttributes);
  worker_.emplace(explorer_.Threads(), [] {});
  explorer_.SetLargerSaver(
      [this](std::shared_ptr<BackgroundSave> save) { worker_->Save(std::move(save)); });
  explorer_.SetSearcher(
      [this](std::shared_ptr<BackgroundSearch> search) { worker_->Search(std::move(search)); });
  Relayout();
  int status = 0;
  while (!explorer_.Ended()) {
    if ((status = HandleSignals()) != 0) break;
    // A held zoom takes a step a frame.
    if (explorer_.Holding() && Clock::now() >= next_frame_)
      explorer_.HoldTick(Seconds(Clock::now()));
    // A search that has ended moves the view before the frame follows it.
    explorer_.CheckSearch();
    Follow();
    worker_->Looked();
    if (shown_->Finished() && !stored_) {
      stored_ = true;
      explorer_.PictureFinished();
    }
    explorer_.CheckSaves();
    const Clock::time_point now = Clock::now();
    if (explorer_.Cycling()) {
      explorer_.Cycle(explorer_.CycleSpeed() *
                      std::chrono::duration<double>(now - last_cycle_).count());
    }
    last_cycle_ = now;
    if (now >= next_frame_) Draw();
    // Asleep until a key, a signal or the end of the escape delay, unless
    // the picture grows, a held zoom moves, colours cycle, a save's progress is shown or a
    // search is to end.
    const bool moving = !drawn_final_ || explorer_.Holding() || explorer_.Cycling() ||
                        explorer_.Saving() || explorer_.Searching();
    std::optional<Clock::time_point> deadline = input_.Deadline();
    if (moving) deadline = std::min(deadline.value_or(next_frame_), next_frame_);
    ReadInput(deadline);
  }
  explorer_.SetLargerSaver(nullptr);
  explorer_.SetSearcher(nullptr);
  return status;
}

int RunTerminal(Explorer& explorer, std::string& why_not) {
  std::unique_ptr<Terminal> terminal = Terminal::Open();
  if (!terminal) {
    why_not = Terminal::WhyNot();
    return -1;
  }
  try {
    TerminalExplorer shown(std::move(terminal), explorer);
    return shown.Run();
  } catch (const ProgramExit& exit) {
    return exit.status;  // the terminal hung up
  }
}

}  // namespace

}  // namespace cardioid::explore

extern "C" {
extern const cardioid::explore::ExploreWindowModule cardioid_explore_window;
const cardioid::explore::ExploreWindowModule cardioid_explore_window = {
    cardioid::explore::RunTerminal};
}
