#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace cardioid {

inline constexpr int kTextRows = 25;
inline constexpr int kTextCols = 80;
// The graphics screen, the same size in every graphics mode.
inline constexpr int16_t ScreenWidth = 640;
inline constexpr int16_t ScreenHeight = 200;

// PC video modes as the BIOS numbers them.
inline constexpr int kModeText = 3;
inline constexpr int kModeCga = 6;   // 640 x 200, 2 colours
inline constexpr int kModeEga = 14;  // 640 x 200, 16 colours
inline constexpr int kModeBios16 = 16;

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 11;
  uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

// One key press as the BIOS keyboard service reports it.
struct KeyPress {
  uint8_t ch;
  uint8_t scan;
};

// A key press as one number, its key code: the character code, or minus the
// scan code for a key without a character.
constexpr int16_t KeyCode(KeyPress key) {
  return key.ch != 0 ? static_cast<int16_t>(key.ch) : static_cast<int16_t>(-key.scan);
}

// Key codes of the keys that the program and the line entry act on.
inline constexpr int16_t kKeyBackspace = 8;
inline constexpr int16_t kKeyEnter = 13;
inline constexpr int16_t kKeyEsc = 27;
inline constexpr int16_t kKeyF6 = -64;
inline constexpr int16_t kKeyF7 = -65;
inline constexpr int16_t kKeyF8 = -66;
inline constexpr int16_t kKeyF9 = -67;
inline constexpr int16_t kKeyF10 = -68;
inline constexpr int16_t kKeyUp = -72;
inline constexpr int16_t kKeyLeft = -75;
inline constexpr int16_t kKeyRight = -77;
inline constexpr int16_t kKeyDown = -80;

// One event of the PC's mouse. A position is one of the screen shown when the
// event happened: a pixel (0-639, 0-199) in a graphics mode, a column (1-80)
// and row (1-25) on the text screen.
enum class MouseAction : uint8_t { Press, Release, Drag, WheelUp, WheelDown };
enum class MouseButton : uint8_t { Left, Right };
struct MouseEvent {
  MouseAction action;
  MouseButton button = MouseButton::Left;  // of a press or a release; a drag holds the left
  int16_t x = 0;                           // of a press, a release or a drag
  int16_t y = 0;
  bool operator==(const MouseEvent&) const = default;
};

class Pc;

// Shows the emulated PC to a person or a test and feeds its keyboard. Called
// only on the program's thread, from the platform's idle points and looks.
class Frontend {
 public:
  virtual ~Frontend() = default;
  // The program waits for a key and the queue is empty: return when a key has
  // been queued, or after a frame interval at most.
  virtual void Idle(Pc& pc) = 0;
  // The program looked for a waiting key while working; must return at once.
  virtual void Look(Pc& pc) = 0;
  virtual void Beep(Pc& pc) = 0;
};

// The 80 x 25 colour text screen with the PC's print rules. Rows and columns
// count from 1.
class TextScreen {
 public:
  TextScreen();

  void Clear();
  void Locate(int row, int col);
  int Row() const { return row_; }
  int Col() const { return col_; }
  void SetColor(int fg) { fg_ = static_cast<uint8_t>(fg & 15); }
  void SetColor(int fg, int bg);
  int Fg() const { return fg_; }
  int Bg() const { return bg_; }

  // Prints without a line end. A text that does not fit in the rest of the
  // row starts at the beginning of the next one; output past the last row
  // scrolls the screen up.
  void Print(std::string_view text);
  void PrintLine(std::string_view text) {
    Print(text);
    NewLine();
  }
  void NewLine();
  // Moves to the next 14-column print zone (1, 15, 29, 43, 57), or to the next
  // row when the cursor is past the last one.
  void NextZone();
  // Writes one character at the cursor and advances it, wrapping and scrolling.
  void Put(uint8_t ch);
  // Moves the cursor back one cell and blanks it (the line entry's erase).
  void EraseBack();

  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  const std::array<Cell, kTextRows * kTextCols>& Cells() const { return cells_; }

 private:
  static int Index(int row, int col) { return (row - 1) * kTextCols + (col - 1); }
  void Scroll();

  std::array<Cell, kTextRows * kTextCols> cells_;
  int row_ = 1;
  int col_ = 1;
  uint8_t fg_ = 11;
  uint8_t bg_ = 0;
};

// A rectangle of the frame, corners included.
struct FrameRect {
  int x1;
  int y1;
  int x2;
  int y2;
  bool operator==(const FrameRect&) const = default;
};

// The graphics side of the video card: a 640 x 200 frame of colour numbers.
class VideoCard {
 public:
  int Mode() const { return mode_; }
  bool Graphics() const { return mode_ != kModeText; }
  void SetMode(int mode);
  // Colour mask of the current mode: 1 on the two-colour mode, 15 otherwise.
  uint8_t ColorMask() const { return mode_ == kModeCga ? 1 : 15; }
  // The PC colour a pixel of the frame shows on the monitor: on the
  // two-colour mode 1 is white.
  uint8_t ShownColor(uint8_t pixel) const {
    return mode_ == kModeCga ? (pixel != 0 ? 15 : 0) : pixel & 15;
  }
  // Sets a pixel, or combines it by exclusive-or; points off the frame and
  // writes in text mode are ignored.
  void Write(int x, int y, int color, bool exclusive);
  uint8_t Pixel(int x, int y) const { return frame_[y * ScreenWidth + x]; }
  const std::array<uint8_t, ScreenWidth * ScreenHeight>& Frame() const { return frame_; }

  // The outline the program keeps drawn over the picture by exclusive-or of
  // colour 15, side by side (the zoom box), for frontends that show the
  // frame too coarsely for one-pixel lines to survive; they only read it.
  // Marking the outline shown again unmarks it, as drawing it again removes
  // it; a mode change clears the mark with the frame.
  void ToggleOutlineMark(FrameRect outline);
  const std::optional<FrameRect>& MarkedOutline() const { return outline_; }

 private:
  int mode_ = kModeText;
  std::array<uint8_t, ScreenWidth * ScreenHeight> frame_{};
  std::optional<FrameRect> outline_;
};

// The emulated PC that the program talks to.
class Pc {
 public:
  explicit Pc(Frontend& frontend) : frontend_(&frontend) {}

  // The screen: the program draws on it, a frontend shows it.
  TextScreen text;
  VideoCard video;

  // The program's side.

  // Keyboard. KeyWaiting and PollKey never block; ReadKey and WaitForKey are
  // idle points. Key and mouse events share one queue in the order they came;
  // these never see a mouse event and drop those queued ahead of the next
  // key, so the mouse does nothing where the program reads only keys, then
  // or later.
  bool KeyWaiting();
  // The next key press as text: empty when none is waiting, one character
  // for a key with a character, else character 0 followed by the scan code.
  std::string PollKey();
  KeyPress ReadKey();
  void WaitForKey();
  // The mouse, where the program takes it beside the keys: WaitForInput is an
  // idle point that ends when a key or a mouse event is queued; PollMouse
  // takes the event at the head of the queue, nullopt when a key (or nothing)
  // is there.
  void WaitForInput();
  std::optional<MouseEvent> PollMouse();

  // Line entry at the cursor: codes 32 to 126, at most 255 characters,
  // Backspace or Left removes the last one, Esc all, Enter ends.
  std::string LineEntry(std::string_view prompt, bool question_mark, bool line_end);

  // Screen-layer mode switches: the graphics modes, and back to the
  // 80-column text screen (which clears it).
  void ScreenMode(int mode);
  void TextMode();
  // The screen layer's point operation, clipped.
  void Pset(int x, int y, int color) { video.Write(x, y, color, false); }
  // Video BIOS interrupt 10h: AH = 0 set mode, AH = 0Ch write pixel (bit 7 of
  // AL: exclusive-or). Other functions are not provided.
  void Int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

  void Beep();

  // The frontend's side: it types keys and mouse events into the queue and
  // reads how many beeps have sounded. The program never calls these. A mouse
  // event whose position is off the screen now shown is dropped.
  void PushKey(KeyPress key) { input_.emplace_back(key); }
  void PushMouse(MouseEvent event);
  bool KeyQueued() const;
  bool InputQueued() const { return !input_.empty(); }
  int Beeps() const { return beeps_; }

 private:
  void DropMouseAhead();
  // A mode switch also drops the mouse events queued for the old screen.
  void SetMode(int mode);

  Frontend* frontend_;
  std::deque<std::variant<KeyPress, MouseEvent>> input_;
  int beeps_ = 0;
};

}  // namespace cardioid
