/*
 * Draws the main menu from the program state and turns a key or a left click into a one-character
 * choice. Clicks are mapped by screen row, so the rows drawn by ShowMainMenu and the key table in
 * MenuKeyOfMouse must change together. A click gives an upper-case letter while the keyboard gives
 * the case typed, so the caller has to fold the two.
 */
#include "shell/main_menu.h"

#include <array>

#include "state/number_text.h"

namespace cardioid {

namespace {

constexpr int kHighlight = 14;
constexpr int kItemColor = 9;
constexpr int kNormalColor = 11;

bool IsMenuKey(const std::string& key) {
  return key.size() == 1 &&
         std::string_view("wWoOcCdDgGfFmMrRqQ").find(key[0]) != std::string_view::npos;
}

// A left click on a menu line stands for that line's key: row 1 the work
// file, rows 3 to 10 the commands in the order they are listed.
std::string MenuKeyOfMouse(const MouseEvent& event) {
  constexpr std::string_view kRowKeys = "W-ODGCFMRQ";
  if (event.action != MouseAction::Press || event.button != MouseButton::Left) return {};
  // Screen rows count from 1 and the key table from 0: a click at y 3 gives index 2, 'O'. A y of 0
  // wraps to a huge index, which the tests below reject, as they do rows 2 and 11.
  const std::size_t row = static_cast<std::size_t>(event.y) - 1;
  if (event.y < 1 || row >= kRowKeys.size() || kRowKeys[row] == '-') return {};
  return std::string(1, kRowKeys[row]);
}

}  // namespace

void DrawMenuItem(Pc& pc, int column, int row, std::string_view text) {
  pc.text.Locate(row, column);
  pc.text.SetColor(kHighlight);
  pc.text.Print(text.substr(0, 1));
  pc.text.SetColor(kItemColor);
  pc.text.Print(text.substr(1));
  pc.text.SetColor(kNormalColor);
}

void PrintRegionLine(TextScreen& text, const ProgramState& state) {
  text.Print("(cx,cy) = (");
  text.Print(NumericField(state.cx, 2) + " , " + NumericField(state.cy, 2) + " )");
  text.Print("  Height = ");
  text.Print(NumericField(state.Height, 3));
}

std::string ShowMainMenu(Program& p) {
  TextScreen& text = p.pc.text;
  text.Clear();
  DrawMenuItem(p.pc, 1, 1, "Work file : ");
  if (!p.state.WorkFile.empty()) {
    text.Print(p.state.WorkFile);
    text.Locate(2, 13);
    PrintRegionLine(text, p.state);
  }
  constexpr std::array<std::string_view, 5> kItems = {"Options for Display", "Display", "Generate",
                                                      "Change color map", "Files"};
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    // Item 0 lands on row 3, which keeps rows 3 to 7 in step with the key table.
    DrawMenuItem(p.pc, 1, static_cast<int>(i) + 3, kItems[i]);
  }
  DrawMenuItem(p.pc, 1, 8, "Method : ");
  text.Print(p.state.colorMethod == ColorMethod::Cutoff ? "cutoff" : "modular");
  DrawMenuItem(p.pc, 1, 9, "Resize Picture");
  DrawMenuItem(p.pc, 1, 10, "Quit");
  DrawMenuItem(p.pc, 1, 11, ">");
  for (;;) {
    if (const auto mouse = p.pc.PollMouse()) {
      std::string key = MenuKeyOfMouse(*mouse);
      if (!key.empty()) return key;
      // Goes back for further mouse events before a key is polled.
      continue;
    }
    std::string key = p.pc.PollKey();
    if (IsMenuKey(key)) return key;
  }
}

}  // namespace cardioid
