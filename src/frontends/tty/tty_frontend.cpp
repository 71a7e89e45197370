#include "frontends/tty/tty_frontend.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frontends/common/cp437.h"
#include "frontends/common/render.h"
#include "frontends/common/script_typist.h"
#include "frontends/tty/cell_painter.h"
#include "frontends/tty/picture_view.h"
#include "frontends/tty/terminal.h"
#include "frontends/tty/terminal_caps.h"
#include "frontends/tty/terminal_input.h"
#include "platform/program_exit.h"

namespace cardioid {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the screen is brought up to date while the program works, and
// how often the keyboard is read then. A pixel image costs far more bytes.
constexpr Clock::duration kFrameInterval = milliseconds(40);
constexpr Clock::duration kPixelFrameInterval = milliseconds(200);
constexpr Clock::duration kLookInterval = milliseconds(5);

// Cells are usually about twice as high as wide.
constexpr double kUsualCellAspect = 2.0;
// Smaller cells than these are taken for a terminal that reports nonsense.
constexpr int kMinPixelCellWidth = 4;
constexpr int kMinPixelCellHeight = 6;

constexpr const char* kAskAttributes = "\x1B[c";
// How long the end waits for the answer to kAskAttributes that has not come:
// once the terminal is given back it would reach the shell as typed text.
// A terminal that never answers delays the end by this much.
constexpr Clock::duration kAnswerWait = milliseconds(300);
constexpr const char* kDeleteKittyImages = "\x1B_Ga=d,d=A,q=2\x1B\\";

const TermCell kBlank{' ', kPcPalette[0], kPcPalette[0]};

// A terminal one row short of the PC's screen, such as 80 x 24, still works:
// it shows the 25 rows through a view one row shorter.
constexpr int kMinRows = kTextRows - 1;

// `text` broken into lines of at most `width` characters at spaces; a word
// longer than a line is cut.
std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    at = end + 1;
    while (static_cast<int>(word.size()) > width) {
      if (!line.empty()) lines.push_back(std::exchange(line, ""));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(std::exchange(line, ""));
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The frame under an outline drawn by exclusive-or: drawing the same sides
// again restores the picture.
VideoCard WithoutOutline(VideoCard video, FrameRect o) {
  constexpr int kOutlineColor = 15;
  for (int x = o.x1; x <= o.x2; ++x) {
    video.Write(x, o.y1, kOutlineColor, true);
    video.Write(x, o.y2, kOutlineColor, true);
  }
  for (int y = o.y1; y <= o.y2; ++y) {
    video.Write(o.x1, y, kOutlineColor, true);
    video.Write(o.x2, y, kOutlineColor, true);
  }
  return video;
}

bool LeavesTheProgram(KeyPress key) {
  return key.ch == 'q' || key.ch == 'Q' || key.ch == 27;
}

class TtyFrontend final : public Frontend {
 public:
  TtyFrontend(std::unique_ptr<Terminal> terminal, std::vector<ScriptItem> script);
  ~TtyFrontend() override;

  void Idle(Pc& pc) override;
  void Look(Pc& pc) override;
  void Beep(Pc&) override { terminal_->Write(terminal_->Caps().beep); }

 private:
  void HandleSignals();
  void Relayout();
  bool TooSmall() const { return size_.cols < kTextCols || size_.rows < kMinRows; }
  // The rows of the text screen shown at once, through the view.
  int TextRowsShown() const { return std::min(size_.rows, kTextRows); }
  void WaitUntilLargeEnough();
  // Reads what the terminal sends until `deadline`: the keys typed and the
  // mouse reports.
  std::vector<TerminalInput> ReadInput(std::optional<Clock::time_point> deadline);
  void QueueInput(Pc& pc, std::optional<Clock::time_point> deadline);
  void AwaitAttributes();
  bool UsePixels() const;
  // Where the graphics frame is shown: centred, as the window shows it.
  CellArea PictureArea() const;
  // A mouse report as the PC's mouse event at the screen position under
  // it; nothing off the screen shown.
  void PushMouse(const TerminalMouse& mouse, Pc& pc) const;

  void Draw(const Pc& pc);
  void DrawText(const Pc& pc, std::string& out);
  void FollowText(const TextScreen& text);
  void DrawGraphics(const Pc& pc, std::string& out);
  void ForgetPixelImage(std::string& out);

  std::unique_ptr<Terminal> terminal_;
  ScriptTypist script_;
  InputDecoder input_;
  CellPainter painter_;
  PictureView picture_;
  PixelProtocol protocol_;
  Terminal::Size size_{};
  std::vector<TermCell> grid_;
  // The first PC row shown, when the terminal has fewer rows than the PC,
  // and the text screen as last drawn, to see which rows the program wrote.
  int view_top_ = 1;
  std::array<Cell, kTextRows * kTextCols> seen_text_{};

  // What the terminal shows.
  int drawn_mode_ = -1;  // -1: nothing yet, or to be drawn afresh
  std::vector<uint8_t> drawn_frame_;
  bool pixel_image_shown_ = false;
  bool attributes_answered_ = false;
  std::optional<bool> cursor_shown_;  // empty: not known
  int cursor_row_ = 0;
  int cursor_col_ = 0;

  Clock::time_point next_frame_{};
  Clock::time_point next_look_{};
};

TtyFrontend::TtyFrontend(std::unique_ptr<Terminal> terminal, std::vector<ScriptItem> script)
    : terminal_(std::move(terminal)),
      script_(std::move(script)),
      input_(terminal_->Caps().keys),
      painter_(terminal_->Caps().depth),
      picture_(terminal_->Caps().depth, terminal_->Caps().quadrants),
      protocol_(picture_.ProtocolFromEnvironment()) {
  // The answer, read with the keys, tells whether the terminal shows sixels.
  terminal_->Write(kAskAttributes);
  size_ = terminal_->QuerySize();
  Relayout();
}

TtyFrontend::~TtyFrontend() {
  std::string out;
  ForgetPixelImage(out);
  try {
    terminal_->Write(out);
    AwaitAttributes();
  } catch (const ProgramExit&) {
    // The terminal is gone; there is nothing left to tidy.
  }
}

void TtyFrontend::Idle(Pc& pc) {
  if (script_.TypeNext(pc)) return;
  HandleSignals();
  WaitUntilLargeEnough();
  Draw(pc);
  // Nothing changes while the program waits: sleep until a key, a signal or
  // the end of the escape delay.
  QueueInput(pc, input_.Deadline());
}

void TtyFrontend::Look(Pc& pc) {
  script_.Look(pc);
  const Clock::time_point now = Clock::now();
  if (now < next_look_) return;
  next_look_ = now + kLookInterval;
  HandleSignals();
  WaitUntilLargeEnough();
  QueueInput(pc, now);
  if (now >= next_frame_) Draw(pc);
}

void TtyFrontend::HandleSignals() {
  const Terminal::Signals signals = terminal_->TakeSignals();
  if (signals.exit != 0) throw ProgramExit{128 + signals.exit, ""};
  std::string before_stop;
  if (signals.suspend) ForgetPixelImage(before_stop);
  if (terminal_->FollowStops(signals, before_stop)) {
    size_ = terminal_->QuerySize();
    Relayout();
  }
}

void TtyFrontend::Relayout() {
  painter_.Resize(size_.cols, size_.rows);
  grid_.assign(static_cast<std::size_t>(size_.cols) * size_.rows, kBlank);
  drawn_mode_ = -1;
  pixel_image_shown_ = false;
  cursor_shown_.reset();
  next_frame_ = {};
}

void TtyFrontend::WaitUntilLargeEnough() {
  // The program waits, and keys typed meanwhile are dropped, since nobody
  // sees what they would do; but q and Esc leave, as Ctrl-C does.
  Terminal::Size told{};
  while (TooSmall()) {
    if (size_.cols != told.cols || size_.rows != told.rows) {
      const std::string message =
          "Cardioid needs a terminal of at least " + std::to_string(kTextCols) + " x " +
          std::to_string(kMinRows) + " characters; this one has " + std::to_string(size_.cols) +
          " x " + std::to_string(size_.rows) + ". Make it larger, or press q to quit.";
      std::string out = "\x1B[0m\x1B[H\x1B[2J";
      const std::vector<std::string> lines = WrapWords(message, size_.cols);
      for (int row = 1; row <= std::min<int>(size_.rows, lines.size()); ++row) {
        CellPainter::MoveTo(row, 1, out);
        out += lines[row - 1];
      }
      terminal_->Write(out);
      told = size_;
    }
    for (const TerminalInput& in : ReadInput(input_.Deadline())) {
      const auto* key = std::get_if<KeyPress>(&in);
      if (key && LeavesTheProgram(*key)) throw ProgramExit{0, ""};
    }
    HandleSignals();
  }
}

std::vector<TerminalInput> TtyFrontend::ReadInput(std::optional<Clock::time_point> deadline) {
  const std::string bytes = terminal_->Read(deadline);
  const Clock::time_point now = Clock::now();
  input_.Feed(bytes, now);
  std::vector<TerminalInput> typed;
  for (const TerminalInput& in : input_.Take(now)) {
    if (const auto* answer = std::get_if<DeviceAttributes>(&in)) {
      attributes_answered_ = true;
      if (answer->sixel && protocol_ == PixelProtocol::kNone) {
        protocol_ = PixelProtocol::kSixel;
        drawn_mode_ = -1;
      }
    } else {
      typed.push_back(in);
    }
  }
  return typed;
}

// Keys typed meanwhile are dropped: the program is ending.
void TtyFrontend::AwaitAttributes() {
  const Clock::time_point deadline = Clock::now() + kAnswerWait;
  while (!attributes_answered_ && Clock::now() < deadline) ReadInput(deadline);
}

void TtyFrontend::QueueInput(Pc& pc, std::optional<Clock::time_point> deadline) {
  for (const TerminalInput& in : ReadInput(deadline)) {
    if (const auto* key = std::get_if<KeyPress>(&in)) {
      pc.PushKey(*key);
    } else {
      PushMouse(std::get<TerminalMouse>(in), pc);
    }
  }
}

bool TtyFrontend::UsePixels() const {
  return protocol_ != PixelProtocol::kNone && size_.cell_width >= kMinPixelCellWidth &&
         size_.cell_height >= kMinPixelCellHeight;
}

CellArea TtyFrontend::PictureArea() const {
  if (UsePixels()) {
    // One row is kept free below the image, so that the terminal never
    // scrolls to make room for it.
    return FitPicture(size_.cols, size_.rows - 1,
                      static_cast<double>(size_.cell_height) / size_.cell_width);
  }
  const double aspect = size_.cell_width > 0
                            ? static_cast<double>(size_.cell_height) / size_.cell_width
                            : kUsualCellAspect;
  return FitPicture(size_.cols, size_.rows, aspect);
}

void TtyFrontend::PushMouse(const TerminalMouse& mouse, Pc& pc) const {
  // The PC's mouse has no middle button, and drags with the left one only.
  if (mouse.button == TerminalButton::Middle) return;
  if (mouse.action == MouseAction::Drag && mouse.button != TerminalButton::Left) return;
  std::optional<std::pair<int, int>> at;
  if (pc.video.Graphics()) {
    at = PixelOfCell(PictureArea(), mouse.col, mouse.row);
  } else if (mouse.row >= 1 && mouse.row <= TextRowsShown()) {
    // The text screen is shown cell for cell, its rows through the view.
    at = std::pair{mouse.col, view_top_ + mouse.row - 1};
  }
  if (!at) return;
  const MouseButton button =
      mouse.button == TerminalButton::Right ? MouseButton::Right : MouseButton::Left;
  pc.PushMouse(
      {mouse.action, button, static_cast<int16_t>(at->first), static_cast<int16_t>(at->second)});
}

void TtyFrontend::Draw(const Pc& pc) {
  std::string out;
  if (pc.video.Graphics()) {
    DrawGraphics(pc, out);
  } else {
    DrawText(pc, out);
  }
  if (!out.empty()) terminal_->Write(out);
  const bool pixels = pc.video.Graphics() && UsePixels();
  next_frame_ = Clock::now() + (pixels ? kPixelFrameInterval : kFrameInterval);
}

void TtyFrontend::ForgetPixelImage(std::string& out) {
  if (pixel_image_shown_ && protocol_ == PixelProtocol::kKitty) out += kDeleteKittyImages;
  if (pixel_image_shown_) painter_.Invalidate();
  pixel_image_shown_ = false;
}

void TtyFrontend::DrawText(const Pc& pc, std::string& out) {
  ForgetPixelImage(out);
  if (drawn_mode_ != kModeText) std::fill(grid_.begin(), grid_.end(), kBlank);
  FollowText(pc.text);
  const int rows = TextRowsShown();
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= kTextCols; ++col) {
      const Cell& cell = pc.text.At(view_top_ + row - 1, col);
      grid_[static_cast<std::size_t>(row - 1) * size_.cols + col - 1] =
          TermCell{Cp437ToUnicode(cell.ch), kPcPalette[cell.fg & 15], kPcPalette[cell.bg & 15]};
    }
  }
  painter_.Paint(grid_, out);
  drawn_mode_ = kModeText;
  const int row = pc.text.Row() - view_top_ + 1;
  const int col = pc.text.Col();
  if (out.empty() && cursor_shown_ == true && row == cursor_row_ && col == cursor_col_) return;
  CellPainter::MoveTo(row, col, out);
  if (cursor_shown_ != true) out += terminal_->Caps().show_cursor;
  cursor_shown_ = true;
  cursor_row_ = row;
  cursor_col_ = col;
}

// Moves the view over a PC screen taller than the terminal: to the rows the
// program wrote since the last look (from the first of them when they do not
// all fit), and always to the cursor's row.
void TtyFrontend::FollowText(const TextScreen& text) {
  const int rows = TextRowsShown();
  int first = 0;
  int last = 0;
  for (int row = 1; row <= kTextRows; ++row) {
    const auto begin = static_cast<std::ptrdiff_t>(row - 1) * kTextCols;
    if (!std::equal(seen_text_.begin() + begin, seen_text_.begin() + begin + kTextCols,
                    text.Cells().begin() + begin)) {
      if (first == 0) first = row;
      last = row;
    }
  }
  seen_text_ = text.Cells();
  if (first != 0 && last - first >= rows) {
    view_top_ = first;
  } else if (first != 0) {
    view_top_ = std::clamp(view_top_, last - rows + 1, first);
  }
  view_top_ = std::clamp(view_top_, text.Row() - rows + 1, text.Row());
  view_top_ = std::clamp(view_top_, 1, kTextRows - rows + 1);
}

void TtyFrontend::DrawGraphics(const Pc& pc, std::string& out) {
  const auto& frame = pc.video.Frame();
  const bool same = drawn_mode_ == pc.video.Mode() && drawn_frame_.size() == frame.size() &&
                    std::memcmp(drawn_frame_.data(), frame.data(), frame.size()) == 0;
  if (same) return;
  if (drawn_mode_ == kModeText || drawn_mode_ == -1) std::fill(grid_.begin(), grid_.end(), kBlank);
  if (cursor_shown_ != false) out += terminal_->Caps().hide_cursor;
  cursor_shown_ = false;
  const std::optional<FrameRect>& outline = pc.video.MarkedOutline();
  const CellArea area = PictureArea();
  if (UsePixels()) {
    const Picture picture = RenderScreen(pc);
    if (!pixel_image_shown_) painter_.Paint(grid_, out);
    if (protocol_ == PixelProtocol::kKitty) out += kDeleteKittyImages;
    CellPainter::MoveTo(area.top + 1, area.left + 1, out);
    out += picture_.DrawPixels(picture, protocol_, area, size_.cell_width, size_.cell_height);
    painter_.ForgetColors();
    pixel_image_shown_ = true;
  } else {
    if (outline) {
      picture_.DrawSymbols(RenderFrame(WithoutOutline(pc.video, *outline)), area, grid_,
                           size_.cols);
      MarkOutline(*outline, area, grid_, size_.cols);
    } else {
      picture_.DrawSymbols(RenderScreen(pc), area, grid_, size_.cols);
    }
    painter_.Paint(grid_, out);
  }
  drawn_mode_ = pc.video.Mode();
  drawn_frame_.assign(frame.begin(), frame.end());
}

}  // namespace

FrontendStart StartTtyFrontend(const FrontendSettings& settings) {
  auto terminal = Terminal::Open();
  if (!terminal) return {nullptr, Terminal::WhyNot()};
  return {std::make_unique<TtyFrontend>(std::move(terminal), settings.script), ""};
}

}  // namespace cardioid

extern "C" const cardioid::FrontendModule cardioid_frontend_module{&cardioid::StartTtyFrontend};
