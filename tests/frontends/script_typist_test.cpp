/*
 * Steps a ScriptTypist by hand, in the place of a frontend, to see when each script item takes
 * effect. TypeNext stands for an idle point and Look for a check made while the program works;
 * both put input in the queues of the Pc they are given, from which the tests take it at once.
 * Emptying the queue after each step shows that a call delivers one event at most.
 */
#include "frontends/common/script_typist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/null_frontend.h"
#include "support/session.h"

namespace cardioid {
namespace {

// The key the typist put in the queue, as a character, or 0 when none.
char Taken(Pc& pc) {
  // KeyQueued is asked first so that ReadKey is not called on an empty queue, where it would wait
  // for input.
  return pc.KeyQueued() ? static_cast<char>(pc.ReadKey().ch) : 0;
}

TEST(ScriptTypist, TypesOneKeyAnIdlePointWithTheFileActionsBeforeIt) {
  const testing::Session dir;
  const std::string screen = dir.Path("s.json").string();
  testing::NullFrontend frontend;
  Pc pc(frontend);
  ScriptTypist typist(ParseKeyScript("ab{screen " + screen + "}c{screen " + screen + "2}"));
  EXPECT_TRUE(typist.TypeNext(pc));
  EXPECT_EQ(Taken(pc), 'a');
  EXPECT_TRUE(typist.TypeNext(pc));
  EXPECT_EQ(Taken(pc), 'b');
  // The file action waits with the key that follows it: "b" has been typed, but the screen is
  // written only on the way to "c".
  EXPECT_FALSE(std::filesystem::exists(screen));
  EXPECT_TRUE(typist.TypeNext(pc));
  EXPECT_TRUE(std::filesystem::exists(screen));
  EXPECT_EQ(Taken(pc), 'c');
  EXPECT_FALSE(typist.Done());
  // False means that no key was left to type, yet the call still carries out the trailing {screen}
  // item, after which the script is done.
  EXPECT_FALSE(typist.TypeNext(pc));
  EXPECT_TRUE(std::filesystem::exists(screen + "2"));
  EXPECT_TRUE(typist.Done());
}

TEST(ScriptTypist, BusyHoldsTheNextKeyForThatManyLooksOrUntilAnIdlePoint) {
  testing::NullFrontend frontend;
  Pc pc(frontend);
  ScriptTypist typist(ParseKeyScript("g{busy 2}x{busy 5}y"));
  ASSERT_TRUE(typist.TypeNext(pc));
  EXPECT_EQ(Taken(pc), 'g');
  // Two looks are counted off against {busy 2}, and the third types the "x".
  typist.Look(pc);
  typist.Look(pc);
  EXPECT_EQ(Taken(pc), 0);
  typist.Look(pc);
  EXPECT_EQ(Taken(pc), 'x');
  // Only one of the five looks is used; the idle point that follows types "y" without waiting for
  // the other four.
  typist.Look(pc);
  EXPECT_EQ(Taken(pc), 0);
  EXPECT_TRUE(typist.TypeNext(pc));
  EXPECT_EQ(Taken(pc), 'y');
  EXPECT_TRUE(typist.Done());
}

// Mouse events are typed as keys are, one an idle point and held back by
// {busy N}; a wheel item one notch at a time.
TEST(ScriptTypist, MouseEventsAndWheelNotchesAreTypedLikeKeys) {
  testing::NullFrontend frontend;
  Pc pc(frontend);
  pc.ScreenMode(kModeEga);
  ScriptTypist typist(ParseKeyScript("{click 7 8}{busy 1}{wheel -3}x"));
  const auto taken = [&pc] {
    std::vector<MouseAction> actions;
    while (const auto event = pc.PollMouse()) actions.push_back(event->action);
    return actions;
  };
  using enum MouseAction;
  ASSERT_TRUE(typist.TypeNext(pc));
  EXPECT_EQ(taken(), std::vector{Press});
  ASSERT_TRUE(typist.TypeNext(pc));
  EXPECT_EQ(taken(), std::vector{Release});
  // The first look is spent on {busy 1} and the second brings the first notch. The third brings
  // nothing, as a hold lets only one event through to looks.
  typist.Look(pc);
  EXPECT_EQ(taken(), std::vector<MouseAction>{});
  typist.Look(pc);
  EXPECT_EQ(taken(), std::vector{WheelDown});
  typist.Look(pc);
  EXPECT_EQ(taken(), std::vector<MouseAction>{});
  // The remaining two notches of the three need an idle point each, and the "x" after them keeps
  // the script from being done.
  for (int notch = 2; notch <= 3; ++notch) {
    ASSERT_TRUE(typist.TypeNext(pc));
    EXPECT_EQ(taken(), std::vector{WheelDown}) << notch;
    EXPECT_FALSE(typist.Done());
  }
  ASSERT_TRUE(typist.TypeNext(pc));
  EXPECT_EQ(Taken(pc), 'x');
  EXPECT_TRUE(typist.Done());
}

}  // namespace
}  // namespace cardioid
