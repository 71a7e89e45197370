#include "display/color_map_editor.h"

#include <algorithm>
#include <optional>

#include "display/color_lookup.h"
#include "state/key_codes.h"
#include "state/number_text.h"

namespace cardioid {

namespace {

constexpr int kNormalFg = 11;
constexpr int kNormalBg = 0;
constexpr int kChoicesRow = 1;
constexpr int kMapRow = 5;

int SwatchColumn(int index) {
  return 20 + 3 * index;
}

void DrawSlot(Program& p, int slot) {
  DrawSwatch(p.pc, SwatchColumn(slot), kMapRow, slot, p.state.CurrentMap[slot]);
}

void LoadMap(Program& p, const ColorMap& map) {
  for (int k = 0; k < 16; ++k) {
    p.state.CurrentMap[k] = map[k];
    DrawSlot(p, k);
  }
}

void DrawEditor(Program& p) {
  TextScreen& text = p.pc.text;
  text.Clear();
  text.SetColor(kNormalFg, kNormalBg);
  text.Locate(kChoicesRow, 1);
  text.Print("Color Choices: ");
  for (int i = 0; i < 16; ++i) DrawSwatch(p.pc, SwatchColumn(i), kChoicesRow, i, i);
  text.SetColor(kNormalFg, kNormalBg);
  struct Help {
    int row;
    const char* text;
  };
  for (const Help& h : {Help{17, "Change color - UP and DOWN"}, Help{19, "Normal Map   - F9"},
                        Help{21, "Rainbow Map  - F10"}, Help{23, "Accept & exit- CR"}}) {
    text.Locate(h.row, 1);
    text.PrintLine(h.text);
  }
  text.Locate(kMapRow, 1);
  text.Print("Current Map: ");
  for (int k = 0; k < 16; ++k) DrawSlot(p, k);
}

// The slot whose swatch a left click hit on the map row: slot k's text
// starts at column 20 + 3k, and the column a two-digit slot shares with the
// next one counts as the next one's.
std::optional<int> ClickedSlot(const MouseEvent& event) {
  constexpr int kLastColumn = 68;  // the trailing blank of " 15 "
  if (event.action != MouseAction::Press || event.button != MouseButton::Left ||
      event.y != kMapRow || event.x < SwatchColumn(0) || event.x > kLastColumn) {
    return std::nullopt;
  }
  return std::min((event.x - SwatchColumn(0)) / 3, 15);
}

// The key a mouse event stands for: the wheel changes the selected slot's
// colour as Up and Down do; 0 for any other event.
int16_t EditorKeyOfMouse(const MouseEvent& event) {
  if (event.action == MouseAction::WheelUp) return kKeyUp;
  if (event.action == MouseAction::WheelDown) return kKeyDown;
  return 0;
}

}  // namespace

void DrawSwatch(Pc& pc, int column, int row, int number, int color) {
  pc.text.Locate(row, column);
  if (color != 0) {
    pc.text.SetColor(color, 0);
  } else {
    pc.text.SetColor(0, 7);
  }
  pc.text.Print(NumberText(number));
  pc.text.SetColor(kNormalFg, kNormalBg);
}

void ColorMapEditor(Program& p) {
  DrawEditor(p);
  ColorMap& map = p.state.CurrentMap;
  int slot = 0;
  for (;;) {
    DrawSlot(p, slot);
    p.pc.WaitForInput();
    const std::optional<MouseEvent> mouse = p.pc.PollMouse();
    const int16_t key = mouse ? EditorKeyOfMouse(*mouse) : ReadKeyCode(p.pc);
    if (mouse) slot = ClickedSlot(*mouse).value_or(slot);
    if (key == kKeyEnter) break;
    switch (key) {
      case kKeyRight:
        slot = (slot + 1) % 16;
        break;
      case kKeyLeft:
        slot = (slot + 15) % 16;
        break;
      case kKeyUp:
        map[slot] = static_cast<int16_t>((map[slot] + 1) % 16);
        break;
      case kKeyDown:
        map[slot] = static_cast<int16_t>((map[slot] + 15) % 16);
        break;
      case kKeyF9:
        LoadMap(p, p.state.NormalMap);
        slot = 0;
        break;
      case kKeyF10:
        LoadMap(p, p.state.RainbowMap);
        slot = 0;
        break;
    }
  }
  BuildColorLookup(p.state);
}

}  // namespace cardioid
