// The explorer in this process: what the colour keys say, and how long a
// message lasts (to the next key, wheel notch or press, or for a few seconds
// by the frontend's clock, which a headless run never advances); history's
// pictures kept across a resize of the window; the help shown at the start.
#include "explore/explorer.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace cardioid::explore {
namespace {

constexpr uint8_t kF9 = 0x43, kF10 = 0x44;

Explorer Small() {
  View view;
  view.region = *RegionOfText("-0.75,0.1,0.5").first;
  view.width = 32;
  view.height = 20;
  Coloring coloring;
  coloring.smooth = true;
  coloring.map = *ParseMap("normal");
  return Explorer(view, coloring, 2);
}

TEST(ExploreMessages, EachColourKeySaysWhatItChose) {
  const struct {
    KeyPress key;
    const char* said;
  } cases[] = {
      {{']', 0}, "colour density 2"},
      {{'[', 0}, "colour density 0.5"},
      {{'m', 0}, "colours: cutoff"},
      {{0, kF10}, "map: rainbow"},
      {{0, kF9}, "map: normal"},
      {{'.', 0}, "cycling at 8 steps a second"},
      {{',', 0}, "cycling at 2 steps a second"},
      {{'a', 0}, "iterations: automatic already"},
  };
  for (const auto& [key, said] : cases) {
    Explorer explorer = Small();
    explorer.Key(key);
    EXPECT_EQ(explorer.Message(), said);
  }
}

TEST(ExploreMessages, AMessageGoesAtTheNextActionOrAfterItsSeconds) {
  Explorer explorer = Small();
  explorer.Key({']', 0});
  // A pointer moving with no button held does nothing: no action.
  explorer.Pointer({PointerAction::Move, PointerButton::None, 3, 4});
  EXPECT_EQ(explorer.Message(), "colour density 2");
  explorer.Tick(100);
  explorer.Tick(100 + kMessageSeconds - 0.01);
  EXPECT_EQ(explorer.Message(), "colour density 2");
  explorer.Tick(100 + kMessageSeconds);
  EXPECT_EQ(explorer.Message(), "");

  const PointerEvent actions[] = {{PointerAction::Wheel, PointerButton::None, 5, 5, 1},
                                  {PointerAction::Press, PointerButton::Left, 5, 5}};
  for (const PointerEvent& action : actions) {
    explorer.Key({']', 0});
    explorer.Pointer(action);
    EXPECT_EQ(explorer.Message(), "");
  }
  explorer.Key({'[', 0});
  explorer.Key({9, 0});  // the status line
  EXPECT_EQ(explorer.Message(), "");
}

// The help shown at the start goes at the first action, which goes on to do
// what it does; the keys of the help only hide it.
TEST(ExploreStartHelp, GoesAtTheFirstActionWhichStillActs) {
  const struct {
    const char* name;
    std::function<void(Explorer&)> act;
    bool moves;
  } cases[] = {
      {"+",
       [](Explorer& e) {
         e.Key({'+', 0});
       },
       true},
      {"wheel",
       [](Explorer& e) {
         e.Pointer({PointerAction::Wheel, PointerButton::None, 5, 5, 1});
       },
       true},
      {"press",
       [](Explorer& e) {
         e.Pointer({PointerAction::Press, PointerButton::Left, 5, 5});
       },
       false},
      {"hold",
       [](Explorer& e) {
         e.HoldStart({5, 5}, true, 0);
       },
       false},
      {"F1",
       [](Explorer& e) {
         e.Key({0, 0x3B});
       },
       false},
      {"?",
       [](Explorer& e) {
         e.Key({'?', 0});
       },
       false},
      {"Esc",
       [](Explorer& e) {
         e.Key({27, 0x01});
       },
       false},
  };
  for (const auto& [name, act, moves] : cases) {
    SCOPED_TRACE(name);
    Explorer explorer = Small();
    explorer.ShowStartHelp();
    explorer.Pointer({PointerAction::Move, PointerButton::None, 3, 4});  // no action
    ASSERT_TRUE(explorer.HelpShown());
    const View before = explorer.CurrentView();
    act(explorer);
    EXPECT_FALSE(explorer.HelpShown());
    EXPECT_EQ(explorer.CurrentView().region.exact != before.region.exact, moves);
  }
  // Help asked for stays until asked away.
  Explorer explorer = Small();
  explorer.Key({'?', 0});
  explorer.Key({'+', 0});
  EXPECT_TRUE(explorer.HelpShown());
}

TEST(ExploreHistory, BackAfterAResizeShowsTheKeptPictureThenTheViewsAtTheNewSize) {
  Explorer explorer = Small();
  explorer.FinishPicture();
  const std::shared_ptr<const Picture> first = explorer.CurrentPicture();
  explorer.Key({'+', 0});
  explorer.FinishPicture();
  explorer.Resize(40, 25);
  explorer.Key({8, 0});
  // The picture kept at the old size, to be shown scaled: not computed again.
  const std::shared_ptr<Picture> kept = explorer.CurrentPicture();
  ASSERT_EQ(kept->Width(), 32);
  kept->Compute(nullptr, 2, nullptr, [] {});
  for (int j = 0; j < 20; ++j) {
    for (int i = 0; i < 32; ++i) ASSERT_EQ(kept->At(i, j).count, first->At(i, j).count);
  }
  explorer.PictureFinished();
  EXPECT_EQ(explorer.CurrentPicture()->Width(), 40);
  EXPECT_EQ(explorer.CurrentPicture()->Height(), 25);
  EXPECT_EQ(explorer.CurrentView().region.exact, first->ViewNow().region.exact);
}

// A drag or a held zoom whose picture was finished on its way moves on: the
// view history keeps for it is shown with its own picture, not the one
// finished for the view before.
TEST(ExploreHistory, ADragOrHoldGoingOnAfterAFinishedPictureKeepsNoneOfIt) {
  const std::vector<std::pair<const char*, std::function<void(Explorer&, int)>>> moves = {
      {"drag",
       [](Explorer& e, int step) {
         if (step == 0) e.Pointer({PointerAction::Press, PointerButton::Left, 10, 10});
         e.Pointer({PointerAction::Move, PointerButton::Left, 10 + 3 * (step + 1), 10});
         if (step == 1) e.Pointer({PointerAction::Release, PointerButton::Left, 16, 10});
       }},
      {"hold", [](Explorer& e, int step) {
         if (step == 0) e.HoldStart({10, 10}, true, 0);
         e.HoldTick(0.5 * (step + 1));
         if (step == 1) e.HoldEnd(1);
       }}};
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    Explorer explorer = Small();
    explorer.FinishPicture();
    move(explorer, 0);
    explorer.FinishPicture();  // on its way
    move(explorer, 1);
    const View reached = explorer.CurrentView();
    explorer.Key({8, 0});
    explorer.Key({0, kAltRightScan});
    EXPECT_EQ(explorer.CurrentView().region.exact, reached.region.exact);
    EXPECT_EQ(explorer.CurrentPicture()->ViewNow().region.exact, reached.region.exact);
  }
}

}  // namespace
}  // namespace cardioid::explore
