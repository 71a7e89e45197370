/*
 * Drives the colour map editor with scripted keys and mouse actions and compares the screen it
 * leaves with the map those actions should have made. Most tests run a whole session: "c" opens
 * the editor from the menu, {screen} dumps the display to a file, and Enter accepts the map and
 * returns to the menu. The last test calls ColorMapEditor directly, because it has to look at the
 * lookup table in the program state. Expected maps are worked out by hand beside the key script,
 * so the two must be changed together.
 */
#include "display/color_map_editor.h"

#include <gtest/gtest.h>

#include "display/color_lookup.h"
#include "shell/main_loop.h"
#include "support/machine.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Screen;
using testing::Session;

constexpr int kMapRow = 5;

// Slot k's number as printed at column 20 + 3k, where a later swatch's
// leading blank covers an earlier one's trailing blank.
std::string SwatchRow() {
  // Sixteen swatches start 3 columns apart and the last is 4 wide, so the row takes 3 * 15 + 4 =
  // 49 columns, 20 to 68.
  std::string row(49, ' ');
  for (int k = 0; k < 16; ++k) {
    if (k >= 10) row[3 * k + 1] = '1';
    row[3 * k + (k < 10 ? 1 : 2)] = static_cast<char>('0' + k % 10);
  }
  return row;
}

// The colours of slot k's digits and its blank before them.
void ExpectSwatch(const Screen& s, int row, int k, int color) {
  // Colour 0 is expected on background 7, as it could not be read on black; the other colours
  // stand on background 0.
  const int fg = color == 0 ? 0 : color;
  const int bg = color == 0 ? 7 : 0;
  // The check stops at the last digit, because from slot 10 on the next column belongs to the
  // following swatch. Slot 14 covers columns 62 to 64, and 65 already takes slot 15's colours.
  const int last = 20 + 3 * k + (k < 10 ? 1 : 2);
  for (int col = 20 + 3 * k; col <= last; ++col) {
    EXPECT_EQ(s.Fg(row, col), fg) << "row " << row << " slot " << k;
    EXPECT_EQ(s.Bg(row, col), bg) << "row " << row << " slot " << k;
  }
}

void ExpectMap(const Screen& s, const ColorMap& map) {
  for (int k = 0; k < 16; ++k) ExpectSwatch(s, kMapRow, k, map[k]);
}

constexpr ColorMap kNormal = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr ColorMap kRainbow = {0, 8, 1, 9, 3, 11, 2, 10, 6, 14, 4, 12, 5, 13, 7, 15};

TEST(ColorMapEditor, Screen) {
  Session session;
  const auto result = session.Run("c{screen s.json}{Enter}{screen menu.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen s = session.LoadScreen("s.json");
  EXPECT_EQ(s.Line(1), "Color Choices:     " + SwatchRow() + std::string(12, ' '));
  EXPECT_EQ(s.Line(5), "Current Map:       " + SwatchRow() + std::string(12, ' '));
  for (int k = 0; k < 16; ++k) ExpectSwatch(s, 1, k, k);
  ExpectMap(s, kNormal);
  EXPECT_EQ(s.Fg(1, 1), 11);
  EXPECT_EQ(s.Fg(1, 69), 11);
  struct Help {
    int row;
    std::string text;
  };
  for (const Help& h : {Help{17, "Change color - UP and DOWN"}, Help{19, "Normal Map   - F9"},
                        Help{21, "Rainbow Map  - F10"}, Help{23, "Accept & exit- CR"}}) {
    EXPECT_EQ(s.Line(h.row), h.text + std::string(80 - h.text.size(), ' '));
    EXPECT_EQ(s.Fg(h.row, 1), 11);
  }
  for (const int row : {2, 3, 4, 6, 10, 16, 18, 20, 22, 24, 25})
    EXPECT_EQ(s.Line(row), std::string(80, ' ')) << row;
  // Behind slot 0, redrawn as the selected slot.
  EXPECT_EQ(s.row, 5);
  // A swatch below slot 10 is 3 columns wide, so after slot 0 at column 20 the cursor rests at 23.
  // The cursor column is thus how these tests tell which slot is selected.
  EXPECT_EQ(s.col, 23);
  EXPECT_EQ(s.fg, 11);
  EXPECT_EQ(s.bg, 0);
  EXPECT_EQ(session.LoadScreen("menu.json").Text(6, 1, 16), "Change color map");
}

TEST(ColorMapEditor, ArrowKeysWrapSlotsAndColours) {
  Session session;
  // One script carries on from dump to dump, so the map expected at each point includes the
  // earlier changes. The first Down takes slot 0 from 0 round to 15, and the Up after it restores
  // 0.
  const auto result = session.Run(
      "c{Down}{screen down.json}{Up}{screen up.json}"
      "{Left}{Up}{screen left.json}{Right}{Down}{Down}{screen right.json}"
      "{Right}{Right}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}"
      "{screen sixteen.json}{Enter}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen down = session.LoadScreen("down.json");
  EXPECT_EQ(down.Text(5, 20, 3), " 0 ");
  ExpectSwatch(down, kMapRow, 0, 15);
  ExpectSwatch(session.LoadScreen("up.json"), kMapRow, 0, 0);

  ColorMap map = kNormal;
  map[15] = 0;  // Left from slot 0 is slot 15; Up takes 15 round to 0
  const Screen left = session.LoadScreen("left.json");
  ExpectMap(left, map);
  EXPECT_EQ(left.Text(5, 65, 4), " 15 ");
  // Slot 15 starts at column 65 and is 4 wide, which leaves the cursor at 69.
  EXPECT_EQ(left.col, 69);

  // The two Downs go from 0 to 15 and then to 14.
  map[0] = 14;  // Right from slot 15 is slot 0
  const Screen right = session.LoadScreen("right.json");
  ExpectMap(right, map);
  EXPECT_EQ(right.col, 23);

  const Screen sixteen = session.LoadScreen("sixteen.json");
  ExpectMap(sixteen, map);  // slot 2 went once round
  EXPECT_EQ(sixteen.col, 29);
}

TEST(ColorMapEditor, PresetMapsRedrawEverySlotAndSelectSlotZero) {
  Session session;
  // Slot 2 is selected and changed before F10, and slot 15 is selected before F9. The Up after
  // each preset therefore shows whether the selection went back to slot 0: it must turn that
  // slot's 0 into 1 and leave the others as the preset set them.
  const auto result = session.Run(
      "c{Right}{Right}{Up}{F10}{screen rainbow.json}{Up}{screen rainbow_up.json}"
      "{Right}{Down}{Left}{Left}{F9}{screen normal.json}{Up}{screen normal_up.json}{Enter}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen rainbow = session.LoadScreen("rainbow.json");
  ExpectMap(rainbow, kRainbow);
  EXPECT_EQ(rainbow.col, 23);
  ColorMap map = kRainbow;
  map[0] = 1;
  ExpectMap(session.LoadScreen("rainbow_up.json"), map);
  ExpectMap(session.LoadScreen("normal.json"), kNormal);
  map = kNormal;
  map[0] = 1;
  ExpectMap(session.LoadScreen("normal_up.json"), map);
}

TEST(ColorMapEditor, OtherKeysDoNothing) {
  Session session;
  // The script ends inside the editor. Had q or Esc left it, the second dump would show another
  // screen and the files would differ.
  const auto result =
      session.Run("c{screen a.json}qQx5{Esc}{F1}{F8}{Home}{PgDn}{Alt+X}{Tab}{screen b.json}");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.ReadFile("a.json"), session.ReadFile("b.json"));
}

TEST(ColorMapEditor, MapLastsTheRunButTheSelectionStartsAtSlotZero) {
  Session session;
  // The second visit's Up must change slot 0, from 0 to 1, and not slot 1, where the first visit
  // left the selection with colour 2.
  const auto result = session.Run("c{Right}{Up}{Enter}c{Up}{screen s.json}{Enter}q");
  ASSERT_EQ(result.status, 0) << result.err;
  ColorMap map = kNormal;
  map[0] = 1;
  map[1] = 2;
  ExpectMap(session.LoadScreen("s.json"), map);
}

TEST(ColorMapEditor, RainbowMapColoursTheNextDisplay) {
  Session session;
  session.WriteFile("pic.par", "-.5 \r\n 0 \r\n 2 \r\n");
  // A picture file is a list of byte pairs, run length then count, filling columns from the top.
  // Runs of 200 make whole columns, so 40 counts give 40 columns and cross two cutoff borders, at
  // 100 and at 130.
  std::string picture;  // column x holds count 95 + x
  for (int count = 95; count <= 134; ++count)
    picture += {static_cast<char>(200), static_cast<char>(count)};
  session.WriteFile("pic.pic", picture);
  const auto result = session.Run("c{F10}{Enter}wpic{Enter}d{png d.png}xq");
  ASSERT_EQ(result.status, 0) << result.err;
  const auto png = session.LoadPng("d.png");
  for (int count = 95; count <= 134; ++count) {
    // The rainbow map gives slot 7 colour 10, slot 6 colour 2 and slot 5 colour 11.
    const int slot_color = count < 100 ? 10 : count <= 129 ? 2 : 11;  // slots 7, 6, 5
    for (const int y : {0, 199})
      EXPECT_EQ(png.At(count - 95, y), testing::PcRgb(slot_color)) << count;
  }
}

// A left click on a swatch of the map row selects that slot, the wheel acts
// as Up and Down; the screen is then what the keys would have made it.
TEST(ColorMapEditor, MouseSelectsSlotsAndTheWheelChangesColours) {
  struct Case {
    const char* mouse;
    const char* keys;
  };
  // The expected slot is (column - 20) / 3, at most 15: column 31 is still slot 3 and column 40 is
  // slot 6. Columns 19 and 69 lie just outside the row and must not move the selection. In the
  // last case the release at column 23 is over slot 1, yet the wheel must still change slot 0.
  for (const Case& c : {
           Case{"{click 29 5}{wheel 1}", "{Right}{Right}{Right}{Up}"},
           Case{"{click 31 5}{wheel -2}", "{Right}{Right}{Right}{Down}{Down}"},
           Case{"{click 20 5}{wheel 1}", "{Up}"},
           Case{"{click 62 5}{wheel 1}", "{Left}{Left}{Up}"},  // slot 14's blank
           Case{"{click 65 5}{wheel 1}", "{Left}{Up}"},        // shared by 14 and 15
           Case{"{click 68 5}{wheel 1}", "{Left}{Up}"},
           Case{"{click 40 5}{click 19 5}{click 69 5}{wheel 1}",
                "{Right}{Right}{Right}{Right}"
                "{Right}{Right}{Up}"},
           Case{"{click 40 1}{click 40 4}{click 40 6}{rclick 40 5}{press 40 5}{wheel 1}",
                "{Right}{Right}{Right}{Right}{Right}{Right}{Up}"},
           Case{"{drag 1 1 80 25}{release 23 5}{wheel 3}", "{Up}{Up}{Up}"},
       }) {
    Session mouse;
    Session keys;
    const std::string end = "{screen s.json}{Enter}{screen menu.json}q";
    ASSERT_EQ(mouse.Run(std::string("c") + c.mouse + end).status, 0) << c.mouse;
    ASSERT_EQ(keys.Run(std::string("c") + c.keys + end).status, 0) << c.keys;
    // The dumps hold the cursor as well as the text and colours, so equal files mean the same
    // selection too.
    EXPECT_EQ(mouse.ReadFile("s.json"), keys.ReadFile("s.json")) << c.mouse;
    EXPECT_EQ(mouse.ReadFile("menu.json"), keys.ReadFile("menu.json")) << c.mouse;
  }
}

// Runs the editor on a started program whose lookup is stale.
ProgramState EditWithStaleLookup(const std::string& script) {
  testing::Machine m(script);
  Program& p = m.program;
  StartUp(p.state);
  // This has to follow StartUp, which builds a good lookup itself. With -1 in all entries, one
  // that the editor fails to rebuild can be seen.
  p.state.ColorLookup.fill(-1);
  ColorMapEditor(p);
  return p.state;
}

TEST(ColorMapEditor, EnterRebuildsTheLookupWithTheMethodInForce) {
  ProgramState state = EditWithStaleLookup("{Enter}");
  EXPECT_EQ(state.CurrentMap, kNormal);
  // The expected state starts as a copy, so entries 0 and 255, which cutoff does not write, are -1
  // on both sides and the comparison covers the rest.
  ProgramState expected = state;
  BuildColorLookup(expected);
  EXPECT_EQ(state.ColorLookup, expected.ColorLookup);

  state = EditWithStaleLookup("{F10}{Enter}");
  EXPECT_EQ(state.CurrentMap, kRainbow);
  for (int count = 100; count <= 129; ++count) EXPECT_EQ(state.ColorLookup[count], 2) << count;
}

}  // namespace
}  // namespace cardioid
