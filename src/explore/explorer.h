#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "deep/minibrot.h"
#include "deep/view_geometry.h"
#include "explore/picture.h"
#include "image/picture_colors.h"
#include "platform/pc.h"
#include "platform/program_exit.h"

namespace cardioid::explore {

// What the pointer did, at window pixels.
enum class PointerAction { Press, Release, Move, Wheel };
enum class PointerButton { None, Left, Right };
struct PointerEvent {
  PointerAction action;
  PointerButton button;
  int x;
  int y;
  int notches = 0;  // Wheel: up for > 0
};

// Keys of the explorer beyond the PC's: Alt+Left and Alt+Right.
inline constexpr uint8_t kAltLeftScan = 0x9B;
inline constexpr uint8_t kAltRightScan = 0x9D;

// How colours run through the map while cycling: steps a second.
inline constexpr double kCycleSpeeds[] = {1, 2, 4, 8, 16, 32, 64};

// How fast a held button or key zooms: doublings a second (2x a second
// at first).
inline constexpr double kHoldRates[] = {0.125, 0.25, 0.5, 1, 2, 4, 8};
inline constexpr int kStartHoldRate = 3;

// How long a message stays by the frontend's clock, in seconds.
inline constexpr double kMessageSeconds = 4;

// The most views history keeps, and the bytes its packed pictures may take.
inline constexpr std::size_t kHistoryViews = 1000;
inline constexpr std::size_t kHistoryBytes = std::size_t{48} << 20;

// A save at a multiple of the window's size through the render engine: the
// view at that size, its colours, the file's name and the threads.
struct LargerSave {
  View view;
  Coloring coloring;
  std::string name;
  int threads = 1;
};

// Writes the save; the message saying so, or why it failed. `progress` hears
// the share done. Throws deep::Stopped when `stop` is set, leaving no file.
std::string WriteLargerSave(const LargerSave& save, const std::function<void(double)>& progress,
                            const deep::StopFlag* stop);

// A larger save written on another thread: its progress, and its message
// once it has ended.
class BackgroundSave {
 public:
  explicit BackgroundSave(LargerSave save) : save_(std::move(save)) {}

  // On the other thread: writes the file, unless stopped.
  void Run(const deep::StopFlag* stop);
  const LargerSave& Save() const { return save_; }
  int Percent() const { return percent_.load(std::memory_order_relaxed); }
  // The message, once it has ended.
  std::optional<std::string> Ended() const;

 private:
  LargerSave save_;
  std::atomic<int> percent_{0};
  mutable std::mutex mutex_;
  std::optional<std::string> ended_;
};

// A search for a minibrot on another thread: stopped when the explorer
// moves on before it ends, and what it found once it has ended.
class BackgroundSearch {
 public:
  BackgroundSearch(deep::MinibrotSearch search, bool deeper)
      : search_(std::move(search)), deeper_(deeper) {}

  // On the other thread: searches, unless stopped first.
  void Run();
  void Stop() { stop_ = true; }
  const deep::MinibrotSearch& Search() const { return search_; }
  bool Deeper() const { return deeper_; }
  // What it found, once it has ended without being stopped.
  std::optional<deep::MinibrotFound> Ended() const;

 private:
  deep::MinibrotSearch search_;
  bool deeper_;
  deep::StopFlag stop_{false};
  mutable std::mutex mutex_;
  std::optional<deep::MinibrotFound> ended_;
};

// The explorer without its window: the view, its picture, the colours,
// history and what the keys and the pointer do to them. A frontend feeds it
// input, computes the current picture (here or on a thread of its own) and
// shows it.
class Explorer {
 public:
  Explorer(const View& start, const Coloring& coloring, int threads);

  void Key(KeyPress key);
  void Pointer(const PointerEvent& event);
  // A zoom while a button or key is held, about window position `at` (in
  // or out), from the frontend's clock `now` in seconds. Its view at any
  // moment is made from the view it began at, so that it depends only on
  // the time held and the rate; it is one view in history.
  void HoldStart(deep::Position at, bool in, double now);
  // The view the zoom has reached at `now`, a new picture when it moved.
  void HoldTick(double now);
  // The zoom goes on about `at`, from the view it has reached.
  void HoldMove(deep::Position at);
  // Zooms to `now` and stops: the picture of the view reached is finished.
  void HoldEnd(double now);
  bool Holding() const { return hold_.has_value(); }
  // The zoom factor a second of holding gives.
  double HoldFactor() const;
  // The window's new size; the region's centre and Height are kept, and
  // history's pictures, which Back shows scaled until the view's own at the
  // new size follows.
  void Resize(int width, int height);

  const View& CurrentView() const { return view_; }
  // The colours, their density the current picture's where it is chosen
  // for each view.
  Coloring Colors() const;
  // The colours' density stays the one the explorer started with (given
  // by the PNG it started from), where otherwise each view's picture
  // chooses its own, as render does.
  void KeepDensity() { density_chosen_ = false; }
  std::shared_ptr<Picture> CurrentPicture() const { return picture_; }
  // The finished picture before the current one, whose pixels a pan may take.
  std::shared_ptr<const Picture> PreviousPicture() const { return previous_; }
  int Threads() const { return threads_; }
  // The current picture was finished: history keeps it. One of another size
  // than the window's is followed by the view's own.
  void PictureFinished();
  // Computes the current picture here, to its end.
  void FinishPicture();

  bool Ended() const { return ended_; }
  bool Cycling() const { return cycling_; }
  double CycleSpeed() const { return kCycleSpeeds[cycle_speed_]; }
  // Moves the colours on by `steps` (a fraction of a map slot or more).
  void Cycle(double steps);
  bool HelpShown() const { return help_; }
  // The help, shown until the first key, press or wheel notch: for a user
  // who starts the explorer without saying where.
  void ShowStartHelp() { help_ = start_help_ = true; }
  // The status line is shown when asked for, while a save is being written
  // or a minibrot searched for, and while it says why the picture is not
  // shown.
  bool StatusShown() const {
    return status_ || background_ != nullptr || search_ != nullptr || picture_->Refused();
  }
  // The line the window shows at the bottom: a prompt or the last message.
  // A message goes at the next key, wheel notch or press, and
  // kMessageSeconds after the first Tick that saw it.
  const std::string& Message() const { return message_; }
  // The frontend's clock, in seconds.
  void Tick(double now);
  std::optional<std::string> Prompt() const;
  // The rectangle of a right drag on its way, as two corners.
  std::optional<std::pair<PointerEvent, PointerEvent>> Rectangle() const;
  // The view dragged on its way: how far the picture has moved.
  std::optional<std::pair<int, int>> DragOffset() const;

  // {view FILE}: the view as JSON.
  std::string ViewJson() const;
  // The status line: centre, Height, iterations, arithmetic, times.
  std::string StatusText() const;
  // The status line in lines of at most `columns` characters, broken
  // between its parts, for a window too narrow for it.
  std::vector<std::string> StatusLines(int columns) const;
  // The window's title: the view, and the key that shows the help.
  std::string Title() const;
  // The help overlay's lines.
  static const std::vector<std::string>& HelpLines();
  // The PNG of the current (finished) picture at the window's size.
  void WritePng(const std::string& name) const;
  // Where saves and messages go when there is no window.
  void SetMessageSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
  // A save at `factor` times the window's size through the render engine;
  // `progress` hears the share done.
  void SaveLarger(int factor, const std::function<void(double)>& progress);
  // In a window, saves wait for the picture the window's worker computes,
  // and larger ones are handed to `saver`, to be written on another thread;
  // without a saver saves finish the picture here and are written at once.
  void SetLargerSaver(std::function<void(std::shared_ptr<BackgroundSave>)> saver) {
    saver_ = std::move(saver);
  }
  // Makes a save waiting for its picture once it is finished, and says how
  // the larger one being written ended; the window calls it whenever
  // something changed.
  void CheckSaves();
  bool Saving() const { return background_ != nullptr; }
  // In a window, n and N hand their search to `searcher`, to be run on
  // another thread, and the view goes on taking input meanwhile; without a
  // searcher they search here and go to what they found at once.
  void SetSearcher(std::function<void(std::shared_ptr<BackgroundSearch>)> searcher) {
    searcher_ = std::move(searcher);
  }
  // Goes to the minibrot the search on its way has found, once it has
  // ended; the window calls it whenever something changed.
  void CheckSearch();
  bool Searching() const { return search_ != nullptr; }

 private:
  struct Stored {
    View view;
    std::optional<StoredPicture> picture;
  };
  enum class Entry { None, WorkFileName, SaveFactor };

  void GoTo(const View& view);  // a new view after the current one
  // The explorer's own moves: to a region, unless the region reader refuses
  // it, when the view stays and the reason is said.
  std::optional<View> ViewOf(const deep::ExactRegion& region);
  void MoveTo(const deep::ExactRegion& region);
  // Zooms by 2^notches about window position `at`; whether it went.
  bool ZoomAbout(deep::Position at, int notches);
  void Dragged(int dx, int dy);
  // n: the minibrot nearest the pointer (or the centre); N (deeper): the
  // next one on the way to the point the last n looked from.
  void FindMinibrot(bool deeper);
  // Goes to what `search` found, or says why there is nothing to go to.
  void Found(const deep::MinibrotSearch& search, bool deeper, const deep::MinibrotFound& found);
  // The search on its way is dropped: the view it was for has been left.
  void StopSearch();
  // The current view, in history's place of it, becomes `view`: a drag or
  // a held zoom on its way.
  void Replace(const View& view);
  void SetHoldRate(int rate);
  void Show(const View& view);  // the picture of a view, from history or anew
  void KeepPrevious();
  void NewPicture();
  void Back(int step);
  void SetIterations(uint32_t iterations, bool automatic);
  void ColoringChanged();
  // What the picture must keep of its pixels' shapes for the colours: what
  // the shade needs, while colours are smooth.
  ShadeKind Shapes() const;
  void NextShade();  // d: no shade, de, slope
  void Say(const std::string& text);
  // Hides the start help; whether it was shown.
  bool EndStartHelp();
  void SaveWindowPng();
  void SaveWhenFinished(int factor);
  void WriteWorkFile(const std::string& entered);
  void EntryKey(KeyPress key);
  std::string NextPngName() const;
  LargerSave Larger(int factor) const;
  void Trim();

  View view_;
  Coloring coloring_;
  int threads_;
  std::shared_ptr<Picture> picture_;
  std::shared_ptr<const Picture> previous_;
  std::deque<Stored> history_;
  std::size_t place_ = 0;
  bool ended_ = false;
  bool help_ = false;
  bool start_help_ = false;  // the help is ShowStartHelp's
  bool status_ = false;
  bool cycling_ = false;
  int cycle_speed_ = 2;
  double cycled_ = 0;           // map slots the colours have run on by
  bool density_chosen_ = true;  // for each view; else coloring_'s
  Entry entry_ = Entry::None;
  std::string entered_;
  std::string message_;
  std::optional<double> said_at_;  // the Tick that first saw the message
  std::function<void(const std::string&)> sink_;
  std::function<void(std::shared_ptr<BackgroundSave>)> saver_;
  // A save asked for in a window, waiting for its picture to be finished:
  // the factor (1 for the window's size) and the picture.
  std::optional<std::pair<int, std::shared_ptr<const Picture>>> waiting_save_;
  std::shared_ptr<BackgroundSave> background_;  // the one being written
  std::function<void(std::shared_ptr<BackgroundSearch>)> searcher_;
  std::shared_ptr<BackgroundSearch> search_;  // the one on its way
  // A drag: where it began and the view then.
  std::optional<PointerEvent> drag_start_;
  std::optional<PointerEvent> drag_now_;
  View drag_view_;
  bool drag_moved_ = false;
  std::optional<std::pair<int, int>> drag_offset_;  // the last one the drag asked for
  // Zooms in a row about one window position: the view they began at, the
  // notches since, and the view the last one reached. The next zoom there
  // takes its point from the view they began at, so that the roundings of
  // the views between do not add up.
  struct ZoomAnchor {
    deep::DeepView origin;
    deep::Position at;
    long notches = 0;
    deep::DeepView reached;
  };
  std::optional<ZoomAnchor> anchor_;
  // Where the pointer was last, for n; none before it has moved.
  std::optional<deep::Position> pointer_;
  // The last minibrot n or N went to, and the search that found it.
  struct MinibrotPath {
    deep::MinibrotSearch search;
    deep::Minibrot found;
  };
  std::optional<MinibrotPath> path_;
  // A held zoom: the view it began at (or was last turned at, by a move or
  // a new rate), where, which way, the clock then, and the last tick.
  struct Hold {
    View origin;
    deep::Position at;
    bool in = true;
    double start = 0;
    double last = 0;
    bool moved = false;  // it has a view in history of its own
  };
  std::optional<Hold> hold_;
  // The window row the pointer was last at: new pictures compute the rows
  // nearest it first.
  int focus_row_ = 0;
  int hold_rate_ = kStartHoldRate;
};

}  // namespace cardioid::explore
