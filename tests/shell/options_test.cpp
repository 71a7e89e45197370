/*
 * Checks the equipment and display method commands at two levels. RunCommand runs a command alone
 * on a started Machine and hands back the resulting program state, while the Session tests go
 * through the menu and look at the dumped screens. The two commands treat keys differently:
 * ChooseEquipment goes on waiting until it gets one of its letters, whereas ChooseDisplayMethod
 * ends on the first key, whatever it is.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include "display/color_lookup.h"
#include "shell/main_loop.h"
#include "support/machine.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Screen;
using testing::Session;

// Runs one command on a started program with the key script; false when
// the command was still waiting for a key when the script ran out.
bool RunCommand(void (*command)(Program&), const std::string& script, ProgramState& state) {
  testing::Machine m(script);
  StartUp(m.program.state);
  const bool ended = m.Run(command);
  // The machine is destroyed on return, so its state is copied out. This also happens when the
  // command did not end, which lets a caller check that nothing was chosen.
  state = m.program.state;
  return ended;
}

TEST(ChooseEquipment, LeavesOnlyOnLCOrEInEitherCase) {
  struct Case {
    const char* key;
    Adapter adapter;
  };
  for (const Case& c :
       {Case{"l", Adapter::LeadingEdge}, Case{"L", Adapter::LeadingEdge}, Case{"c", Adapter::CGA},
        Case{"C", Adapter::CGA}, Case{"e", Adapter::EGA}, Case{"E", Adapter::EGA}}) {
    ProgramState state;
    // After CGA has been chosen, so that Leading Edge is seen to be set.
    ASSERT_TRUE(RunCommand(ChooseEquipment,
                           std::string("x{Esc}{Enter}{F1}{Alt+L}{key 0 46}") + c.key, state));
    EXPECT_EQ(state.adapter, c.adapter) << c.key;
  }
  ProgramState state;
  // Menu letters, control keys and Alt combinations are all passed over, so the script runs out
  // while the command still waits. The adapter then keeps its starting value.
  EXPECT_FALSE(RunCommand(ChooseEquipment, "qQmM1{Enter}{Esc}{F10}{Left}{Alt+C}{Alt+E}", state));
  EXPECT_EQ(state.adapter, Adapter::LeadingEdge);
}

TEST(ChooseEquipment, Screen) {
  Session session;
  // The "x" after the first dump is ignored and "c" makes the choice, which returns to the menu
  // for the second dump.
  const auto result = session.Run("o{screen s.json}xc{screen menu.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen s = session.LoadScreen("s.json");
  struct Item {
    int row;
    std::string text;
  };
  for (const Item& item :
       {Item{5, "Leading Edge 16 color graphics"}, Item{7, "CGA high resolution 2 color graphics"},
        Item{9, "EGA 16 color graphics"}}) {
    EXPECT_EQ(s.Line(item.row), item.text + std::string(80 - item.text.size(), ' '));
    EXPECT_EQ(s.Fg(item.row, 1), 14);
    for (int col = 2; col <= static_cast<int>(item.text.size()); ++col)
      EXPECT_EQ(s.Fg(item.row, col), 9);
  }
  EXPECT_EQ(s.Line(11), "    NOTE: You may lock up your computer" + std::string(41, ' '));
  EXPECT_EQ(s.Line(12),
            "          if you choose equipment not on your machine!" + std::string(26, ' '));
  // Columns 5 and 11 hold the first letters of the two note lines, behind 4 and 10 blanks.
  EXPECT_EQ(s.Fg(11, 5), 11);
  EXPECT_EQ(s.Fg(12, 11), 11);
  // Rows 1, 3 and 4 held menu lines before, so finding them blank shows that the command clears
  // the screen first.
  for (const int row : {1, 2, 3, 4, 6, 8, 10, 13, 25}) EXPECT_EQ(s.Line(row), std::string(80, ' '));
  EXPECT_EQ(s.row, 13);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(session.LoadScreen("menu.json").Text(3, 1, 19), "Options for Display");
}

TEST(ChooseDisplayMethod, OnlyLowerCaseMChoosesModular) {
  struct Case {
    const char* key;
    ColorMethod method;
  };
  // Every key listed ends the command, and all but "m" give Cutoff, even a capital M. {key 0 50}
  // is the pair that Alt+M sends; it has no character and so does not count as an "m".
  for (const Case& c : {Case{"m", ColorMethod::Modular}, Case{"M", ColorMethod::Cutoff},
                        Case{"c", ColorMethod::Cutoff}, Case{"C", ColorMethod::Cutoff},
                        Case{"{Enter}", ColorMethod::Cutoff}, Case{"{F1}", ColorMethod::Cutoff},
                        Case{"{key 0 50}", ColorMethod::Cutoff}}) {
    ProgramState state;
    ASSERT_TRUE(RunCommand(ChooseDisplayMethod, c.key, state));
    EXPECT_EQ(state.colorMethod, c.method) << c.key;
    // The copy has the new method, and rebuilding its table gives what the command should have
    // left. Had the command set the method without rebuilding, the Modular case would show the old
    // table.
    ProgramState expected = state;
    BuildColorLookup(expected);
    EXPECT_EQ(state.ColorLookup, expected.ColorLookup) << c.key;
  }
}

TEST(ChooseDisplayMethod, PromptBelowTheMenuAndTheMenuShowsTheMethod) {
  Session session;
  // Each choice takes two keys, one for the menu and one for the prompt: "mm" gives modular and
  // "MM" cutoff. In "mmm{F9}" the first pair sets modular again, so F9 is seen to change it back.
  const auto result = session.Run(
      "m{screen prompt.json}m{screen modular.json}MM{screen cutoff.json}mmm{F9}{screen f9.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen prompt = session.LoadScreen("prompt.json");
  EXPECT_EQ(prompt.Line(12), "Display method (Cutoff/Modular) ==> " + std::string(44, ' '));
  EXPECT_EQ(prompt.Text(10, 1, 4), "Quit");  // the menu stays on the screen
  EXPECT_EQ(prompt.row, 13);
  EXPECT_EQ(prompt.col, 1);
  // Sixteen columns cover "Method : " and the seven letters of "modular". The shorter "cutoff "
  // must end in a blank, or the last letter of the old word would still be there.
  EXPECT_EQ(session.LoadScreen("modular.json").Text(8, 1, 16), "Method : modular");
  EXPECT_EQ(session.LoadScreen("cutoff.json").Text(8, 1, 16), "Method : cutoff ");
  EXPECT_EQ(session.LoadScreen("f9.json").Text(8, 1, 16), "Method : cutoff ");
}

TEST(ChooseDisplayMethod, RebuildsTheLookupFromTheCurrentMap) {
  testing::Machine m("M");
  Program& p = m.program;
  StartUp(p.state);
  // The map has to change after StartUp and before the command, so that entry 100 can come from
  // the new map only if the command rebuilds the table.
  p.state.CurrentMap = p.state.RainbowMap;  // a map the start-up lookup does not use
  ChooseDisplayMethod(p);
  EXPECT_EQ(p.state.ColorLookup[100], 2);
}

}  // namespace
}  // namespace cardioid
