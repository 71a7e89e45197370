#include "zoom/resize.h"

#include <algorithm>
#include <optional>
#include <string>

#include "display/adapter.h"
#include "display/display.h"
#include "fractal/generate.h"
#include "platform/dos_files.h"
#include "state/file_size.h"
#include "state/key_codes.h"
#include "state/region.h"

namespace cardioid {

namespace {

constexpr int16_t kMaxX = ScreenWidth - 1;
constexpr int16_t kMaxY = ScreenHeight - 1;
constexpr int16_t kSizeStepX = 16;
constexpr int16_t kSizeStepY = 5;

void ShowKeyHelp(TextScreen& text) {
  struct Line {
    int row;
    const char* text;
  };
  text.Clear();
  for (const Line& line : {
           Line{5, "The resize function uses the following Keys:"},
           Line{7, "    The ARROW keys move the 'ZOOM Box' arround the screen"},
           Line{9, "    F10 makes the Box LARGER"},
           Line{10, "    F9  makes the Box SMALLER"},
           Line{12, "    F8  makes the Box move FAST"},
           Line{13, "    F7  makes the Box move SLOWLY"},
           Line{14, "    F6  makes the Box move at a NORMAL SPEED"},
           Line{16, "    <CR> or <RETURN> you have the box positioned & sized"},
       }) {
    text.Locate(line.row, 1);
    text.PrintLine(line.text);
  }
}

// The left button places the box where it goes down, while it moves held
// and where it comes up, so a drag ends where the button is released.
// `held` tells whether it went down in the box loop: a release or a move
// without that press (one made while the picture was drawn, which was
// ignored) does nothing.
void FollowLeftButton(ZoomBox& box, const MouseEvent& event, bool& held) {
  if (event.button != MouseButton::Left) return;
  switch (event.action) {
    case MouseAction::Press:
      held = true;
      PlaceBox(box, event.x, event.y);
      break;
    case MouseAction::Drag:
      if (held) PlaceBox(box, event.x, event.y);
      break;
    case MouseAction::Release:
      if (held) PlaceBox(box, event.x, event.y);
      held = false;
      break;
    case MouseAction::WheelUp:
    case MouseAction::WheelDown:
      break;
  }
}

// Moves and sizes the box over the picture until Enter (or a right click).
// The outline is shown only while a key or the mouse is awaited, so the
// picture is whole when this returns; a mouse event is acted on in the place
// of a key, between the same two toggles.
ZoomBox PlaceZoomBox(Pc& pc) {
  ZoomBox box{0, 0, 15, 4};
  ApplyBoxKey(box, kKeyF6, 0, 0);
  bool held = false;
  for (;;) {
    ToggleZoomBox(pc, box.x1, box.y1, box.x2, box.y2);
    pc.WaitForInput();
    const std::optional<MouseEvent> mouse = pc.PollMouse();
    const int16_t key = mouse ? BoxKeyOfMouse(*mouse) : ReadKeyCode(pc);
    ToggleZoomBox(pc, box.x1, box.y1, box.x2, box.y2);
    if (mouse) FollowLeftButton(box, *mouse, held);
    switch (key) {
      case kKeyEnter:
        return box;
      case kKeyF10:
        ApplyBoxKey(box, key, kSizeStepX, kSizeStepY);
        break;
      case kKeyF9:
        ApplyBoxKey(box, key, -kSizeStepX, -kSizeStepY);
        break;
      default:
        ApplyBoxKey(box, key, 0, 0);
        break;
    }
  }
}

// The confirmation: true for Y, false for N, either case.
bool ConfirmExpand(Pc& pc) {
  TextScreen& text = pc.text;
  pc.TextMode();
  text.SetColor(11);
  text.Locate(5, 10);
  text.Print("Enter Y to indicate you want to expand");
  text.Locate(6, 10);
  text.Print("  the marked portion of the previous display");
  text.Locate(8, 10);
  text.PrintLine("Enter N to abort processing and return to Main menu");
  for (;;) {
    const std::string key = pc.PollKey();
    if (key == "y" || key == "Y") return true;
    if (key == "n" || key == "N") return false;
  }
}

}  // namespace

void ApplyBoxKey(ZoomBox& box, int16_t key, int16_t dx, int16_t dy) {
  switch (key) {
    case kKeyF10:
    case kKeyF9: {
      const int x2 = box.x2 + dx;
      const int y2 = box.y2 + dy;
      if (x2 <= kMaxX && x2 > box.x1 && y2 <= kMaxY && y2 > box.y1) {
        box.x2 = static_cast<int16_t>(x2);
        box.y2 = static_cast<int16_t>(y2);
      }
      break;
    }
    case kKeyLeft:
      if (box.x1 - box.stepX >= 0) {
        box.x1 = static_cast<int16_t>(box.x1 - box.stepX);
        box.x2 = static_cast<int16_t>(box.x2 - box.stepX);
      }
      break;
    case kKeyRight:
      if (box.x2 + box.stepX <= kMaxX) {
        box.x1 = static_cast<int16_t>(box.x1 + box.stepX);
        box.x2 = static_cast<int16_t>(box.x2 + box.stepX);
      }
      break;
    case kKeyUp:
      if (box.y1 - box.stepY >= 0) {
        box.y1 = static_cast<int16_t>(box.y1 - box.stepY);
        box.y2 = static_cast<int16_t>(box.y2 - box.stepY);
      }
      break;
    case kKeyDown:
      if (box.y2 + box.stepY <= kMaxY) {
        box.y1 = static_cast<int16_t>(box.y1 + box.stepY);
        box.y2 = static_cast<int16_t>(box.y2 + box.stepY);
      }
      break;
    case kKeyF8:
      box.stepX = 16;
      box.stepY = 10;
      break;
    case kKeyF7:
      box.stepX = 2;
      box.stepY = 1;
      break;
    case kKeyF6:
      box.stepX = 8;
      box.stepY = 5;
      break;
  }
}

void PlaceBox(ZoomBox& box, int16_t x, int16_t y) {
  const int width = box.x2 - box.x1;
  const int height = box.y2 - box.y1;
  const int x1 = std::clamp(x - x % 2, 0, kMaxX - width);
  const int y1 = std::clamp<int>(y, 0, kMaxY - height);
  box = {static_cast<int16_t>(x1),
         static_cast<int16_t>(y1),
         static_cast<int16_t>(x1 + width),
         static_cast<int16_t>(y1 + height),
         box.stepX,
         box.stepY};
}

int16_t BoxKeyOfMouse(const MouseEvent& event) {
  switch (event.action) {
    case MouseAction::WheelUp:
      return kKeyF10;
    case MouseAction::WheelDown:
      return kKeyF9;
    case MouseAction::Press:
      return event.button == MouseButton::Right ? kKeyEnter : 0;
    case MouseAction::Release:
    case MouseAction::Drag:
      break;
  }
  return 0;
}

void RegionFromBox(ProgramState& state, const ZoomBox& box) {
  const double h = state.Height;
  const double l = state.LeftEdge;
  const double t = state.TopEdge;
  // The sums are 16-bit integers, as in the pixel mapping of Generate.
  const auto xs = static_cast<int16_t>(box.x2 + box.x1 + 1);
  const auto ys = static_cast<int16_t>(box.y2 + box.y1 + 1);
  const auto rows = static_cast<int16_t>(box.y2 - box.y1 + 1);
  const double px = 4.0 * h / ScreenWidth / 3.0;
  state.cx = xs * px / 2.0 + l;
  const double py = h / ScreenHeight;
  state.Height = py * rows;
  state.cy = t - ys * py / 2.0;
}

void ResizePicture(Program& p) {
  if (!CheckWorkFile(p)) return;
  // A picture without its parameter file has no region to zoom into.
  if (!FileExists(p.state.WorkFile + ".par")) return;
  InputFile picture(p.state.WorkFile + ".pic");
  LoadParameters(p);
  ShowKeyHelp(p.pc.text);
  p.pc.text.Locate(20, 1);
  p.pc.LineEntry("Ready", false, false);
  EnterGraphics(p);
  DrawPicture(p, picture);
  const ZoomBox box = PlaceZoomBox(p.pc);
  if (!ConfirmExpand(p.pc)) return;
  RegionFromBox(p.state, box);
  DeriveRegionEdges(p.state);
  // The new region lives only in memory until it is saved: an empty name
  // would store it as ".par" and let Generate ask for a fresh region.
  do {
    AskFileName(p, 15, 30);
  } while (p.state.WorkFile.empty());
  SaveParameters(p);
  GenerateCommand(p);
}

}  // namespace cardioid
