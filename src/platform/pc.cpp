/*
 * Emulates the screen and input of a PC in memory. Text goes through Put into a grid of cells and
 * pixels go through VideoCard::Write into a frame, while a frontend fills one queue with keys and
 * mouse events. The key readers first drop mouse events from the head of that queue, so whatever
 * is then at the front is a key. Waiting is a loop around the frontend's Idle, which is where new
 * input can arrive.
 */
#include "platform/pc.h"

#include <algorithm>

namespace cardioid {

namespace {
constexpr std::size_t kLineEntryMax = 255;
constexpr int kZoneWidth = 14;
constexpr int kLastZone = 57;
}  // namespace

TextScreen::TextScreen() {
  Clear();
}

void TextScreen::Clear() {
  cells_.fill(Cell{' ', fg_, bg_});
  row_ = 1;
  col_ = 1;
}

void TextScreen::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kTextRows);
  col_ = std::clamp(col, 1, kTextCols);
}

void TextScreen::SetColor(int fg, int bg) {
  fg_ = static_cast<uint8_t>(fg & 15);
  bg_ = static_cast<uint8_t>(bg & 7);
}

void TextScreen::Print(std::string_view text) {
  // At column 71 ten characters still fit (80 - 71 + 1) and eleven start a new row. At column 1 a
  // longer text stays put and Put wraps it.
  if (col_ > 1 && static_cast<int>(text.size()) > kTextCols - col_ + 1) NewLine();
  for (const char c : text) Put(static_cast<uint8_t>(c));
}

void TextScreen::NewLine() {
  col_ = 1;
  if (row_ == kTextRows) {
    Scroll();
  } else {
    ++row_;
  }
}

void TextScreen::NextZone() {
  // Integer division finds the current zone: column 20 gives 19 / 14 = 1, so next is 29. From
  // column 57 on it gives 71, past the last zone.
  const int next = (col_ - 1) / kZoneWidth * kZoneWidth + kZoneWidth + 1;
  if (next > kLastZone) {
    NewLine();
  } else {
    col_ = next;
  }
}

void TextScreen::Put(uint8_t ch) {
  cells_[Index(row_, col_)] = Cell{ch, fg_, bg_};
  // The wrap comes with the character in column 80, not with the one after it, so filling the last
  // cell of row 25 scrolls at once.
  if (col_ < kTextCols) {
    ++col_;
  } else {
    NewLine();
  }
}

void TextScreen::EraseBack() {
  if (col_ > 1) {
    --col_;
  } else if (row_ > 1) {
    --row_;
    col_ = kTextCols;
  } else {
    return;
  }
  cells_[Index(row_, col_)] = Cell{' ', fg_, bg_};
}

void TextScreen::Scroll() {
  // The ranges overlap, which a forward copy allows because the destination starts before the
  // source.
  std::copy(cells_.begin() + kTextCols, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kTextCols, cells_.end(), Cell{' ', fg_, bg_});
}

void VideoCard::SetMode(int mode) {
  mode_ = mode;
  frame_.fill(0);
  outline_.reset();
}

void VideoCard::ToggleOutlineMark(FrameRect outline) {
  if (outline_ == outline) {
    outline_.reset();
  } else {
    outline_ = outline;
  }
}

void VideoCard::Write(int x, int y, int color, bool exclusive) {
  if (!Graphics() || x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
  const auto value = static_cast<uint8_t>(color & ColorMask());
  uint8_t& pixel = frame_[y * ScreenWidth + x];
  pixel = exclusive ? static_cast<uint8_t>(pixel ^ value) : value;
}

bool Pc::KeyWaiting() {
  // Look comes first so that a key the frontend queues now is already counted.
  frontend_->Look(*this);
  DropMouseAhead();
  return !input_.empty();
}

std::string Pc::PollKey() {
  DropMouseAhead();
  if (input_.empty()) {
    // A key queued during this call is left for the next poll.
    frontend_->Idle(*this);
    return {};
  }
  const KeyPress key = ReadKey();
  if (key.ch != 0) return std::string(1, static_cast<char>(key.ch));
  return std::string{'\0', static_cast<char>(key.scan)};
}

KeyPress Pc::ReadKey() {
  WaitForKey();
  // std::get throws on a mouse event; WaitForKey has made sure that a key is in front.
  const KeyPress key = std::get<KeyPress>(input_.front());
  input_.pop_front();
  return key;
}

void Pc::WaitForKey() {
  for (;;) {
    // Repeated on each pass, since Idle may queue mouse events as well as keys.
    DropMouseAhead();
    if (!input_.empty()) return;
    frontend_->Idle(*this);
  }
}

void Pc::WaitForInput() {
  while (input_.empty()) frontend_->Idle(*this);
}

std::optional<MouseEvent> Pc::PollMouse() {
  if (input_.empty()) return std::nullopt;
  const auto* event = std::get_if<MouseEvent>(&input_.front());
  if (event == nullptr) return std::nullopt;
  const MouseEvent taken = *event;
  input_.pop_front();
  return taken;
}

void Pc::PushMouse(MouseEvent event) {
  const bool positioned =
      event.action != MouseAction::WheelUp && event.action != MouseAction::WheelDown;
  const bool on_screen =
      video.Graphics()
          ? event.x >= 0 && event.x < ScreenWidth && event.y >= 0 && event.y < ScreenHeight
          : event.x >= 1 && event.x <= kTextCols && event.y >= 1 && event.y <= kTextRows;
  // Wheel events carry no position to check, so they are queued regardless.
  if (!positioned || on_screen) input_.emplace_back(event);
}

bool Pc::KeyQueued() const {
  return std::any_of(input_.begin(), input_.end(),
                     [](const auto& in) { return std::holds_alternative<KeyPress>(in); });
}

void Pc::DropMouseAhead() {
  while (!input_.empty() && std::holds_alternative<MouseEvent>(input_.front())) input_.pop_front();
}

void Pc::SetMode(int mode) {
  video.SetMode(mode);
  // Queued positions are in the old mode's units, pixels or cells. Keys typed ahead stay.
  std::erase_if(input_, [](const auto& in) { return std::holds_alternative<MouseEvent>(in); });
}

std::string Pc::LineEntry(std::string_view prompt, bool question_mark, bool line_end) {
  text.Print(prompt);
  if (question_mark) text.Print("? ");
  std::string line;
  for (;;) {
    const KeyPress key = ReadKey();
    const int16_t code = KeyCode(key);
    if (code == kKeyEnter) break;
    if (code == kKeyBackspace || code == kKeyLeft) {
      if (!line.empty()) {
        line.pop_back();
        // The line holds one byte for each cell written, so one step back undoes one Put, even
        // across a row wrap.
        text.EraseBack();
      }
    } else if (code == kKeyEsc) {
      for (; !line.empty(); line.pop_back()) text.EraseBack();
    } else if (key.ch >= 32 && key.ch <= 126 && line.size() < kLineEntryMax) {
      line.push_back(static_cast<char>(key.ch));
      text.Put(key.ch);
    }
  }
  if (line_end) text.NewLine();
  return line;
}

void Pc::ScreenMode(int mode) {
  SetMode(mode);
}

void Pc::TextMode() {
  SetMode(kModeText);
  // SetMode clears only the graphics frame, so the text cells need their own clearing.
  text.Clear();
}

void Pc::Int10(uint16_t ax, uint16_t /*bx: display page, always 0*/, uint16_t cx, uint16_t dx) {
  const int ah = ax >> 8;
  const int al = ax & 0xFF;
  if (ah == 0x00) {
    SetMode(al & 0x7F);
  } else if (ah == 0x0C) {
    // The signed casts turn 0xFFFF into -1, which Write then clips.
    video.Write(static_cast<int16_t>(cx), static_cast<int16_t>(dx), al & 0x7F, (al & 0x80) != 0);
  }
}

void Pc::Beep() {
  // Counted first, so the frontend's Beep already sees this one in Beeps().
  ++beeps_;
  frontend_->Beep(*this);
}

}  // namespace cardioid
