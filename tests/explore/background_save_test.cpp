// Larger saves as the window makes them: asked for while the picture is
// being computed, written on the worker's saves thread while the explorer
// goes on taking input, with their progress in the status line, to the same
// bytes as a save made at once; and stopped without leaving a file when the
// worker ends first. The minibrot finder alike: its search on the worker's
// searches thread while the explorer goes on, dropped by the next move.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "explore/explorer.h"
#include "explore/worker.h"
#include "support/session.h"

namespace cardioid::explore {
namespace {

View ViewAt(const std::string& region) {
  View view;
  view.region = *RegionOfText(region).first;
  view.width = 160;
  view.height = 100;
  return view;
}

Coloring Smooth() {
  Coloring coloring;
  coloring.smooth = true;
  coloring.map = *ParseMap("normal");
  return coloring;
}

std::string Bytes(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// An explorer with a worker, the saver hooked up as the window hooks it, and
// its loop: each round shows the current picture to the worker and looks at
// what changed.
class Windowed {
 public:
  explicit Windowed(const std::string& region)
      : explorer_(ViewAt(region), Smooth(), 2), worker_(2, [this] { Changed(); }) {
    explorer_.SetLargerSaver(
        [this](std::shared_ptr<BackgroundSave> save) { worker_.Save(std::move(save)); });
    explorer_.SetSearcher(
        [this](std::shared_ptr<BackgroundSearch> search) { worker_.Search(std::move(search)); });
  }

  // One round of the window's loop, after waiting up to `wait` for news.
  void Round(std::chrono::milliseconds wait) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, wait, [this] { return news_; });
      news_ = false;
    }
    worker_.Looked();
    if (explorer_.CurrentPicture() != shown_) {
      shown_ = explorer_.CurrentPicture();
      worker_.Start(shown_, explorer_.PreviousPicture());
    }
    if (shown_->Finished()) explorer_.PictureFinished();
    explorer_.CheckSaves();
    explorer_.CheckSearch();
  }
  Explorer& Explored() { return explorer_; }

 private:
  void Changed() {
    const std::lock_guard lock(mutex_);
    news_ = true;
    changed_.notify_all();
  }

  Explorer explorer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool news_ = false;
  std::shared_ptr<Picture> shown_;
  Worker worker_;
};

TEST(ExploreBackgroundSave, ALargerSaveIsWrittenBesideTheExplorerAsAtOnce) {
  const testing::Session session;
  const testing::InDirectory here(session.Dir());
  const std::string region = "-0.74529,0.113075,0.0015";
  std::string said;
  {
    Windowed windowed(region);
    Explorer& explorer = windowed.Explored();
    explorer.SetMessageSink([&said](const std::string& text) { said += text + "\n"; });
    explorer.Key({'S', 0});
    explorer.Key({'4', 0});
    EXPECT_EQ(explorer.Message(), "saving once the picture is finished");
    bool progress_shown = false;
    for (int round = 0; round < 2000 && said.find("saved") == std::string::npos; ++round) {
      windowed.Round(std::chrono::milliseconds(20));
      if (explorer.Saving()) {
        EXPECT_TRUE(explorer.StatusShown());
        progress_shown |=
            explorer.StatusText().find("saving explore-0001.png ") != std::string::npos;
        // Input goes on while the file is written; a second larger save waits.
        explorer.Key({'S', 0});
        explorer.Key({'2', 0});
        EXPECT_EQ(explorer.Message(), "a save is being written; wait for it to end");
      }
    }
    EXPECT_TRUE(progress_shown);
  }
  ASSERT_NE(said.find("saved explore-0001.png at 640 x 400"), std::string::npos) << said;
  // The same bytes as the save a headless explorer makes at once.
  Explorer at_once(ViewAt(region), Smooth(), 2);
  at_once.SaveLarger(4, [](double) {});
  ASSERT_EQ(at_once.Message(), "saved explore-0002.png at 640 x 400");
  EXPECT_EQ(Bytes("explore-0001.png"), Bytes("explore-0002.png"));
}

TEST(ExploreBackgroundSave, ASaveStoppedByTheEndLeavesNoFileAndAMovedViewSavesNone) {
  const testing::Session session;
  const testing::InDirectory here(session.Dir());
  {
    Windowed windowed("-0.74529,0.113075,0.0015");
    Explorer& explorer = windowed.Explored();
    explorer.Key({'s', 0});
    explorer.Key({'+', 0});  // before the picture is finished
    windowed.Round(std::chrono::milliseconds(0));
    EXPECT_EQ(explorer.Message(), "not saved: the view changed before its picture was finished");
    explorer.Key({'S', 0});
    explorer.Key({'4', 0});
    while (!explorer.Saving()) windowed.Round(std::chrono::milliseconds(20));
    // Its rows being counted: the worker ends before they are written.
    const std::string saving = "saving explore-0001.png ";
    for (int polls = 0; polls < 5000; ++polls) {
      const std::string status = explorer.StatusText();
      const int percent = std::stoi(status.substr(status.find(saving) + saving.size()));
      if (percent > 0) {
        ASSERT_LT(percent, 100);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(session.Names().empty());
}

// n returns at once, the status line saying it searches, and goes where a
// search here goes once its search has ended; a move before that drops it.
TEST(ExploreBackgroundSearch, NSearchesBesideTheExplorerAndTheNextMoveDropsIt) {
  const std::string region = "-0.7436438870371587,0.1318259042053,1e-3";
  Explorer at_once(ViewAt(region), Smooth(), 2);
  at_once.Key({'n', 0});
  const View found = at_once.CurrentView();
  ASSERT_NE(found.region.exact, ViewAt(region).region.exact) << at_once.Message();

  Windowed windowed(region);
  Explorer& explorer = windowed.Explored();
  explorer.Key({'n', 0});
  EXPECT_TRUE(explorer.Searching());
  EXPECT_TRUE(explorer.StatusShown());
  EXPECT_NE(explorer.StatusText().find("searching for a minibrot"), std::string::npos);
  EXPECT_EQ(explorer.CurrentView().region.exact, ViewAt(region).region.exact);
  for (int round = 0; round < 5000 && explorer.Searching(); ++round) {
    windowed.Round(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(explorer.CurrentView().region.exact, found.region.exact);
  EXPECT_EQ(explorer.Message(), at_once.Message());

  explorer.Key({'n', 0});
  explorer.Key({'+', 0});
  EXPECT_FALSE(explorer.Searching());
  const View zoomed = explorer.CurrentView();
  for (int round = 0; round < 20; ++round) windowed.Round(std::chrono::milliseconds(5));
  EXPECT_EQ(explorer.CurrentView().region.exact, zoomed.region.exact);
  EXPECT_EQ(explorer.StatusText().find("searching"), std::string::npos);
}

}  // namespace
}  // namespace cardioid::explore
