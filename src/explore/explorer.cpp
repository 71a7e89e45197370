/*
 * Holds the state of the explorer and turns keys, pointer events and clock ticks into views of the
 * set, each with a picture. An input becomes a region, ViewOf checks it, and GoTo adds the view to
 * the history or Replace overwrites the current entry; both then start a new picture. Once that
 * picture is computed, PictureFinished must run, as it takes over the settled iterations and
 * stores the packed picture in the history. Searches and larger saves may run elsewhere through
 * searcher_ and saver_; their results wait behind a mutex until CheckSearch and CheckSaves are
 * called. Without those hooks the same work is done at once on the calling thread.
 */
#include "explore/explorer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "deep/deep_render.h"
#include "deep/mp_real.h"
#include "image/image_output.h"
#include "image/png_metadata.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "state/number_rule.h"
#include "state/parameter_file.h"

namespace cardioid::explore {

namespace {

constexpr const char* kFullView = "-0.5,0,2.5";
// A right drag smaller than this (in both directions) is no rectangle.
constexpr int kSmallestRectangle = 3;

// PC keyboard scan codes. Key looks at them only when the press carries no character (ch is 0).
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47, kScanPgUp = 0x49, kScanPgDn = 0x51;
constexpr uint8_t kScanF1 = 0x3B, kScanF9 = 0x43, kScanF10 = 0x44;

// Only the quote and the backslash are escaped, so the text given must hold no control characters.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// Until the facts of an exact picture are there it is just "exact". After that the text names the
// bits and the kind of deltas, and then either how it was verified or the difference for which it
// is not shown.
std::string ExactName(const Picture& picture) {
  if (picture.Pc()) return "80-bit";
  if (!picture.Exact()) return "exact";
  const ExactFacts& facts = *picture.Exact();
  const std::string made =
      "exact at " + std::to_string(facts.bits) + " bits, " + deep::KindName(facts.kind) + " deltas";
  if (picture.Refused()) return made + ", not shown: " + facts.verification.Difference();
  return made + ", verified " + facts.verification.Text();
}

// "35000 iterations (automatic)", or while the automatic limit is being
// chosen "automatic iterations (choosing)".
std::string IterationsText(const Picture& picture) {
  if (!picture.IterationsSettled()) return "automatic iterations (choosing)";
  const View view = picture.ViewNow();
  return std::to_string(view.iterations) + " iterations" + (view.automatic ? " (automatic)" : "");
}

// "8e-114": the Height with one significant digit.
std::string ShortHeight(const std::string& height) {
  deep::MpReal h(64);
  deep::SetDecimal(h.get(), height);
  return deep::ScientificText(h.get(), 2);
}

// A number of the centre cut to a length a title can show.
std::string Abbreviated(const std::string& number) {
  constexpr std::size_t kLongest = 24;
  // The number is cut, not rounded: one of 30 characters becomes its first 21 and three dots, 24
  // in all.
  return number.size() <= kLongest ? number : number.substr(0, kLongest - 3) + "...";
}

// The text in lines of at most `columns` characters, broken between its
// parts (two blanks apart) where they fit, else at a blank, else anywhere;
// the blanks at a break go.
std::vector<std::string> Wrapped(std::string_view text, std::size_t columns) {
  // columns must be at least 1, or a pass could remove nothing and the loop would not end. With 6
  // columns "aaa  bb cc" is cut at the double blank at 3, giving "aaa" and then "bb cc", which
  // fits whole.
  std::vector<std::string> lines;
  while (text.size() > columns) {
    std::size_t end = text.rfind("  ", columns);
    if (end == 0 || end == std::string_view::npos) end = text.rfind(' ', columns);
    if (end == 0 || end == std::string_view::npos) end = columns;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  }
  // An empty text still gives one empty line, so the result has at least one element.
  if (!text.empty() || lines.empty()) lines.emplace_back(text);
  return lines;
}

}  // namespace

Explorer::Explorer(const View& start, const Coloring& coloring, int threads)
    : view_(start), coloring_(coloring), threads_(threads), focus_row_(start.height / 2) {
  // A first limit taken from the depth. The picture may settle on another, which PictureFinished
  // then copies back.
  if (view_.automatic) view_.iterations = DepthIterations(view_.region.exact);
  history_.push_back({view_, std::nullopt});
  NewPicture();
}

// Takes the region through its text, so that it passes the same reader as a typed one. On nullopt
// the reason has been said already and nothing has moved; callers just stop. An automatic view
// gets the iteration limit of its new depth, any other keeps its own.
std::optional<View> Explorer::ViewOf(const deep::ExactRegion& region) {
  auto [read, why] = RegionOfText(region.Text());
  if (!read) {
    Say("the view stays: " + why);
    return std::nullopt;
  }
  View view = view_;
  view.region = *read;
  if (view.automatic) view.iterations = DepthIterations(read->exact);
  return view;
}

void Explorer::MoveTo(const deep::ExactRegion& region) {
  if (const std::optional<View> view = ViewOf(region)) GoTo(*view);
}

// Repeated zooming about one point is worked out from the view where it began, with the notches
// added up, and not from the last result. Three notches in and three out thus ask for the first
// region at 0 notches again, with no rounding gathered on the way. False means the view was
// refused and the anchor is unchanged.
bool Explorer::ZoomAbout(deep::Position at, int notches) {
  const auto same = [this](const deep::DeepView& a) {
    return a.region == view_.region.exact && a.width == view_.width && a.height == view_.height;
  };
  focus_row_ = static_cast<int>(at.y);
  ZoomAnchor anchor{view_.Deep(), at, 0, {}};
  // The old anchor serves only while the view is still the one it reached. A pan, a resize or
  // another point in between starts a new one from the present view.
  if (anchor_ && anchor_->at.x == at.x && anchor_->at.y == at.y && same(anchor_->reached)) {
    anchor = *anchor_;
  }
  anchor.notches += notches;
  const std::optional<View> view = ViewOf(deep::Zoomed(anchor.origin, at, anchor.notches));
  if (!view) return false;
  anchor.reached = view->Deep();
  anchor_ = anchor;
  GoTo(*view);
  return true;
}

// Only notes where and when the hold began; the view first moves at a HoldTick with a later time.
void Explorer::HoldStart(deep::Position at, bool in, double now) {
  message_.clear();
  EndStartHelp();
  focus_row_ = static_cast<int>(at.y);
  hold_ = Hold{view_, at, in, now, now, false};
}

void Explorer::HoldTick(double now) {
  if (!hold_ || now <= hold_->last) return;
  hold_->last = now;
  // The zoom is computed from the origin and the whole time held, so the number of ticks does not
  // change where it ends. At a rate of 1 doubling a second, 2 seconds held inward give 2
  // doublings, a factor of 4; outward the sign is negative.
  const double doublings = (now - hold_->start) * kHoldRates[hold_rate_] * (hold_->in ? 1.0 : -1.0);
  const std::optional<View> view =
      ViewOf(deep::ZoomedBy(hold_->origin.Deep(), hold_->at, doublings));
  // Past the depth bounds the zoom stops where it is, said once.
  if (!view) {
    hold_.reset();
    return;
  }
  if (view->region.exact == view_.region.exact) return;
  // The first step adds one view to the history and later steps overwrite it, so a single Back
  // undoes the whole hold.
  if (!hold_->moved) {
    GoTo(*view);
    hold_->moved = true;
    return;
  }
  Replace(*view);
}

void Explorer::HoldMove(deep::Position at) {
  if (!hold_ || (hold_->at.x == at.x && hold_->at.y == at.y)) return;
  focus_row_ = static_cast<int>(at.y);
  // Zooming starts afresh from the view reached, about the new point. The start is the time of the
  // last tick and not the present, so the time since that tick still counts.
  hold_->origin = view_;
  hold_->start = hold_->last;
  hold_->at = at;
}

void Explorer::HoldEnd(double now) {
  // A last tick takes in the time up to the release. A headless hold of 1500 ms relies on it: it
  // starts at 0, ends at 1.5 and makes its whole zoom here.
  HoldTick(now);
  hold_.reset();
}

double Explorer::HoldFactor() const {
  return std::exp2(kHoldRates[hold_rate_]);
}

// A held zoom goes on at the new rate from the view it has reached.
void Explorer::SetHoldRate(int rate) {
  // Steps past either end of the table stay at the end.
  hold_rate_ = std::clamp(rate, 0, static_cast<int>(std::size(kHoldRates)) - 1);
  if (hold_) {
    hold_->origin = view_;
    hold_->start = hold_->last;
  }
  char text[64];
  std::snprintf(text, sizeof text, "holding zooms by %.3gx a second", HoldFactor());
  Say(text);
}

// The finished picture, kept while the next is made where its pixels can
// be reused (only the 80-bit arithmetic's are: an exact picture's depend on
// its reference), or its reference orbit.
void Explorer::KeepPrevious() {
  // An unfinished picture leaves previous_ as it was, so the last finished one that can be reused
  // goes on serving.
  if (!picture_ || !picture_->Finished()) return;
  previous_ = picture_->Pc() || picture_->KeptOrbit() != nullptr ? picture_ : nullptr;
}

void Explorer::NewPicture() {
  KeepPrevious();
  // An unfinished picture goes before the new one is made, so that no more
  // than two are ever held.
  picture_.reset();
  picture_ = std::make_shared<Picture>(view_, coloring_.smooth, Shapes());
  picture_->FocusOn(focus_row_);
  // Only while density_chosen_ is set does the picture pick its own density; otherwise the one in
  // coloring_ stands.
  if (density_chosen_) picture_->ChooseDensity();
}

// The colours as shown: those of coloring_, with the density the picture chose for itself once it
// has one. Savers and the texts use this and not coloring_, so that a file matches the screen.
Coloring Explorer::Colors() const {
  Coloring coloring = coloring_;
  if (const std::optional<double> density = picture_->Density(); density && density_chosen_) {
    coloring.density = *density;
  }
  return coloring;
}

void Explorer::GoTo(const View& view) {
  StopSearch();
  // Going somewhere new drops the views ahead. From place 1 of four views, numbers 2 and 3 go and
  // the new view becomes number 2.
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(place_) + 1, history_.end());
  history_.push_back({view, std::nullopt});
  // The oldest view goes when the history is too long. The place is set after this, as the drop
  // shifts the numbers.
  if (history_.size() > kHistoryViews) history_.pop_front();
  place_ = history_.size() - 1;
  view_ = view;
  NewPicture();
}

// A picture history kept at another window size is shown scaled until the
// view's own at this size follows it (PictureFinished).
void Explorer::Show(const View& view) {
  view_ = view;
  const Stored& stored = history_[place_];
  // A stored picture serves only if it was made for the same smoothness and shade shapes as are in
  // force; otherwise the view is computed again.
  if (stored.picture && stored.picture->smooth == coloring_.smooth &&
      stored.picture->shapes == Shapes()) {
    KeepPrevious();
    picture_.reset();
    picture_ = std::make_shared<Picture>(*stored.picture);
    // The stored view brings the iterations its picture settled on, but the size stays that of the
    // window.
    view_ = stored.view;
    view_.width = view.width;
    view_.height = view.height;
    return;
  }
  NewPicture();
}

void Explorer::Back(int step) {
  // Signed arithmetic, so that a step back from place 0 gives -1 and is ignored instead of
  // wrapping to a huge number.
  const auto target = static_cast<std::ptrdiff_t>(place_) + step;
  if (target < 0 || target >= static_cast<std::ptrdiff_t>(history_.size())) return;
  StopSearch();
  place_ = static_cast<std::size_t>(target);
  View view = history_[place_].view;
  view.width = view_.width;
  view.height = view_.height;
  Show(view);
}

// To be called when the current picture has been computed. A refused picture is reported and not
// stored.
void Explorer::PictureFinished() {
  if (picture_->Refused()) {
    return Say("not shown: " + picture_->Exact()->verification.Difference());
  }
  Stored& stored = history_[place_];
  // Only a picture of this history entry's own region may be stored in it.
  if (!(picture_->ViewNow().region.exact == stored.view.region.exact)) return;
  stored.view = picture_->ViewNow();
  view_.iterations = stored.view.iterations;
  // The next view's picture grows in these colours until it chooses its own.
  coloring_.density = Colors().density;
  // Stored before the size check below, which may replace the picture with one made at the
  // window's size.
  stored.picture = picture_->Stored();
  Trim();
  if (picture_->Width() != view_.width || picture_->Height() != view_.height) NewPicture();
}

// Drops the pictures of the views farthest from the current one until the
// packed pictures fit their budget.
void Explorer::Trim() {
  // Each pass adds up the packed sizes and drops one picture, the farthest from the current place;
  // of two equally far the earlier goes first. The current view's picture is kept even when it
  // alone exceeds the budget. The views themselves stay, and Show computes a dropped picture
  // again.
  for (;;) {
    std::size_t bytes = 0;
    std::size_t farthest = place_;
    std::size_t distance = 0;
    for (std::size_t k = 0; k < history_.size(); ++k) {
      if (!history_[k].picture) continue;
      bytes += history_[k].picture->packed->Bytes();
      const std::size_t d = k > place_ ? k - place_ : place_ - k;
      if (d > distance) {
        distance = d;
        farthest = k;
      }
    }
    if (bytes <= kHistoryBytes || farthest == place_) return;
    history_[farthest].picture.reset();
  }
}

// Computes the current picture on the calling thread and returns when it is done; a finished one
// costs nothing.
void Explorer::FinishPicture() {
  if (picture_->Finished()) return;
  picture_->Compute(previous_.get(), threads_, nullptr, [] {});
  PictureFinished();
}

// History keeps its pictures at the size they were made.
void Explorer::Resize(int width, int height) {
  if (width == view_.width && height == view_.height) return;
  // The held point and its origin belong to the old size, so the hold ends here.
  hold_.reset();
  view_.width = width;
  view_.height = height;
  NewPicture();
}

// With automatic set the number passed is ignored and the depth decides. A call that changes
// nothing adds no view to the history.
void Explorer::SetIterations(uint32_t iterations, bool automatic) {
  View view = view_;
  view.automatic = automatic;
  view.iterations = automatic ? DepthIterations(view.region.exact) : iterations;
  if (view == view_) return;
  GoTo(view);
}

// Shades apply to smooth colours only. With the others no shapes are asked for, though the chosen
// shade is remembered.
ShadeKind Explorer::Shapes() const {
  return coloring_.smooth ? coloring_.shade.kind : ShadeKind::None;
}

void Explorer::NextShade() {
  ShadeKind& kind = coloring_.shade.kind;
  kind = kind == ShadeKind::None       ? ShadeKind::Distance
         : kind == ShadeKind::Distance ? ShadeKind::Slope
                                       : ShadeKind::None;
  const std::string name = kind == ShadeKind::None ? "none" : ShadeName(kind);
  Say("shade: " + name +
      (kind != ShadeKind::None && !coloring_.smooth ? " (with smooth colours)" : ""));
  ColoringChanged();
}

// To be called after each change of map, method or shade. Where the pixels kept still serve, the
// picture stays and only its colours differ; otherwise it is made anew, with no new view in the
// history.
void Explorer::ColoringChanged() {
  // The arithmetic render would choose may change with smooth colours, and
  // a shade needs the pixels' shapes, which a picture keeps only for it.
  if (picture_->Pc() != PcArithmeticApplies(view_.region.values, {view_.width, view_.height},
                                            view_.iterations, coloring_.smooth) ||
      picture_->Shapes() != Shapes()) {
    picture_ = std::make_shared<Picture>(view_, coloring_.smooth, Shapes());
    picture_->FocusOn(focus_row_);
    if (density_chosen_) picture_->ChooseDensity();
    previous_.reset();
  }
}

void Explorer::Cycle(double steps) {
  cycled_ += steps;
  if (coloring_.smooth) {
    // The offset wraps after one round of the 16 colours, which is 16 / density long: at density 2
    // it returns to 0 at 8.
    coloring_.offset = std::fmod(coloring_.offset + steps, 16.0 / Colors().density);
    return;
  }
  // A map can turn by whole slots only, so parts of a step are gathered: three calls of 0.4 make
  // 1.2, which turns the map once and leaves 0.2.
  while (cycled_ >= 1) {
    cycled_ -= 1;
    std::rotate(coloring_.map.begin(), coloring_.map.begin() + 1, coloring_.map.end());
  }
}

// There is no clock here, so the time is cleared and the next Tick starts the count. The sink gets
// empty texts too, which is how a cancelled prompt clears the line.
void Explorer::Say(const std::string& text) {
  message_ = text;
  said_at_.reset();
  if (sink_) sink_(text);
}

void Explorer::Tick(double now) {
  if (message_.empty()) return;
  if (!said_at_) said_at_ = now;
  if (now - *said_at_ >= kMessageSeconds) message_.clear();
}

namespace {

// A file error's line without the program's name, which the window and the
// headless sink put in front of their own.
std::string WithoutProgramName(const ProgramExit& failure) {
  const std::string prefix = "cardioid: ";
  const std::string& text = failure.message;
  return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace

std::optional<std::string> Explorer::Prompt() const {
  switch (entry_) {
    case Entry::WorkFileName:
      return "Work file name: " + entered_;
    case Entry::SaveFactor:
      return "Save at 2x or 4x the size? (2 or 4, Esc to cancel)";
    case Entry::None:
      break;
  }
  return std::nullopt;
}

// While a prompt is open it takes each key, so letters typed into a name do not act as commands.
// Esc (27) cancels either prompt.
void Explorer::EntryKey(KeyPress key) {
  if (key.ch == 27) {
    entry_ = Entry::None;
    Say("");
    return;
  }
  if (entry_ == Entry::SaveFactor) {
    // Any other key is ignored and the question stays open.
    if (key.ch != '2' && key.ch != '4') return;
    entry_ = Entry::None;
    const int factor = key.ch - '0';
    // Without a saver the larger picture is computed and written before this returns.
    if (!saver_) return SaveLarger(factor, [](double) {});
    if (background_) return Say("a save is being written; wait for it to end");
    return SaveWhenFinished(factor);
  }
  if (key.ch == 13) {
    entry_ = Entry::None;
    WriteWorkFile(entered_);
  } else if (key.ch == 8) {
    // Enter is 13 and Backspace 8. A name takes printable ASCII only, 64 characters at the most.
    if (!entered_.empty()) entered_.pop_back();
  } else if (key.ch >= 32 && key.ch < 127 && entered_.size() < 64) {
    entered_ += static_cast<char>(key.ch);
  }
}

// Tells whether the start help was showing, so that Key can swallow a help key that merely closed
// it.
bool Explorer::EndStartHelp() {
  if (!start_help_) return false;
  start_help_ = help_ = false;
  return true;
}

// The order matters: the old message goes first, then an open prompt takes the key, then the start
// help closes, and only then is the key a command.
void Explorer::Key(KeyPress key) {
  message_.clear();
  if (entry_ != Entry::None) return EntryKey(key);
  // The keys that show or hide the help only hide the start help; the
  // others go on to do what they do.
  const bool help_key = key.ch == '?' || key.ch == 27 || (key.ch == 0 && key.scan == kScanF1);
  if (EndStartHelp() && help_key) return;
  const auto zoom_centre = [this](int notches) {
    ZoomAbout({view_.width / 2.0, view_.height / 2.0}, notches);
  };
  // The offsets are those of a drag: Left moves the picture to the right by an eighth, 160 pixels
  // in a window 1280 wide, and so shows what lies to the left.
  const auto pan = [this](int dx, int dy) { MoveTo(deep::Panned(view_.Deep(), dx, dy)); };
  // At least one pixel, as an eighth of a very small window rounds to 0 and the key would do
  // nothing.
  const int eighth_x = std::max(1, static_cast<int>(std::lround(view_.width / 8.0)));
  const int eighth_y = std::max(1, static_cast<int>(std::lround(view_.height / 8.0)));
  if (key.ch == 0) {
    switch (key.scan) {
      case kScanLeft:
        return pan(eighth_x, 0);
      case kScanRight:
        return pan(-eighth_x, 0);
      case kScanUp:
        return pan(0, eighth_y);
      case kScanDown:
        return pan(0, -eighth_y);
      case kScanPgUp:
        return zoom_centre(1);
      case kScanPgDn:
        return zoom_centre(-1);
      case kScanHome:
        return MoveTo(deep::ParseExactRegion(kFullView));
      case kAltLeftScan:
        return Back(-1);
      case kAltRightScan:
        return Back(1);
      case kScanF1:
        help_ = !help_;
        return;
      case kScanF9:
        coloring_.map = *ParseMap("normal");
        Say("map: normal");
        return ColoringChanged();
      case kScanF10:
        coloring_.map = *ParseMap("rainbow");
        Say("map: rainbow");
        return ColoringChanged();
      default:
        return;
    }
  }
  switch (key.ch) {
    case 'q':
      ended_ = true;
      return;
    case '+':
    case '=':
      return zoom_centre(1);
    case '-':
      return zoom_centre(-1);
    case 8:
      return Back(-1);
    case 'i':
      // Doubled in 64 bits, so that the product cannot wrap before it is cut to the largest limit
      // allowed.
      return SetIterations(static_cast<uint32_t>(std::min<uint64_t>(
                               uint64_t{picture_->Iterations()} * 2, deep::kMaxIterations)),
                           false);
    case 'I':
      return SetIterations(std::max(deep::kMinIterations, picture_->Iterations() / 2), false);
    case 'a':
      // An automatic view keeps its picture and the iterations it settled on.
      if (view_.automatic) return Say("iterations: automatic already");
      Say("iterations: automatic");
      return SetIterations(0, true);
    case 'm':
      if (coloring_.smooth) {
        coloring_.smooth = false;
        coloring_.method = ColorMethod::Cutoff;
      } else if (coloring_.method == ColorMethod::Cutoff) {
        coloring_.method = ColorMethod::Modular;
      } else {
        coloring_.smooth = true;
      }
      Say("colours: " + MethodName(coloring_));
      return ColoringChanged();
    case '{':
      return SetHoldRate(hold_rate_ - 1);
    case '}':
      return SetHoldRate(hold_rate_ + 1);
    case '[':
      // The step starts from the density on the screen, so Colors() must be read before
      // density_chosen_ is cleared. After that pictures no longer pick their own. The two keys
      // keep it from 1/64 to 1024.
      coloring_.density = std::max(Colors().density / 2, 1.0 / 64);
      density_chosen_ = false;
      return Say("colour density " + RealText(coloring_.density));
    case ']':
      coloring_.density = std::min(Colors().density * 2, 1024.0);
      density_chosen_ = false;
      return Say("colour density " + RealText(coloring_.density));
    case 'c':
      cycling_ = !cycling_;
      return;
    case 'd':
      return NextShade();
    case ',':
      cycle_speed_ = std::max(cycle_speed_ - 1, 0);
      return Say("cycling at " + RealText(CycleSpeed()) + " steps a second");
    case '.':
      cycle_speed_ = std::min<int>(cycle_speed_ + 1, std::size(kCycleSpeeds) - 1);
      return Say("cycling at " + RealText(CycleSpeed()) + " steps a second");
    case '?':
      help_ = !help_;
      return;
    case 9:
      status_ = !status_;
      return;
    case 27:
      help_ = false;
      return;
    case 's':
      return saver_ ? SaveWhenFinished(1) : SaveWindowPng();
    case 'S':
      entry_ = Entry::SaveFactor;
      return;
    case 'w':
      entry_ = Entry::WorkFileName;
      entered_.clear();
      return;
    case 'n':
      return FindMinibrot(false);
    case 'N':
      // With no minibrot found yet there is nothing to go deeper from, and N acts as n.
      return FindMinibrot(path_.has_value());
    default:
      return;
  }
}

void Explorer::Pointer(const PointerEvent& event) {
  const auto at = [](const PointerEvent& e) { return deep::Position{double(e.x), double(e.y)}; };
  if (event.action == PointerAction::Wheel || event.action == PointerAction::Press) {
    message_.clear();
    EndStartHelp();
  }
  // Kept after the event for the minibrot search, which starts from the last pointer position.
  pointer_ = at(event);
  focus_row_ = event.y;
  switch (event.action) {
    case PointerAction::Wheel:
      // One notch at a time, each a view of its own in the history. If one is refused the rest are
      // dropped and the view stays where the last good one led.
      for (int k = 0; k < std::abs(event.notches); ++k) {
        if (!ZoomAbout(at(event), event.notches > 0 ? 1 : -1)) return;
      }
      return;
    case PointerAction::Press:
      drag_start_ = event;
      drag_now_ = event;
      // The offsets of a drag are measured from the view at the press, not from the view moved so
      // far.
      drag_view_ = view_;
      drag_moved_ = false;
      drag_offset_.reset();
      return;
    case PointerAction::Move:
    case PointerAction::Release: {
      if (!drag_start_) return;
      drag_now_ = event;
      // Copied, because a release clears drag_start_ before the start is used below.
      const PointerEvent start = *drag_start_;
      const int dx = event.x - start.x;
      const int dy = event.y - start.y;
      if (event.action == PointerAction::Release) drag_start_.reset();
      if (start.button == PointerButton::Left) return Dragged(dx, dy);
      if (event.action == PointerAction::Release && std::abs(dx) >= kSmallestRectangle &&
          std::abs(dy) >= kSmallestRectangle) {
        MoveTo(deep::Framed(drag_view_.Deep(), at(start), at(event)));
      }
      return;
    }
  }
}

// deeper needs path_ to be set, as it goes on from the last minibrot found.
void Explorer::FindMinibrot(bool deeper) {
  deep::MinibrotSearch search;
  if (deeper) {
    search = deep::Deeper(path_->search, path_->found);
  } else {
    const deep::Position centre{view_.width / 2.0, view_.height / 2.0};
    const deep::Position from = pointer_.value_or(centre);
    // A minibrot longer than the iterations would show as the set alone.
    search = deep::SearchOf(deep::Reframed(view_.Deep(), from, centre, 1),
                            std::min<uint64_t>(view_.iterations, deep::kMaxMinibrotPeriod));
  }
  // With a searcher the work goes to a shared object that CheckSearch asks for its result, and a
  // search still running is stopped first. Without one the answer is found and shown right here.
  if (!searcher_) return Found(search, deeper, deep::FindMinibrot(search));
  StopSearch();
  search_ = std::make_shared<BackgroundSearch>(search, deeper);
  searcher_(search_);
}

void Explorer::Found(const deep::MinibrotSearch& search, bool deeper,
                     const deep::MinibrotFound& found) {
  if (!found.minibrot) {
    return Say(std::string(deeper ? "no minibrot deeper: " : "no minibrot near: ") + found.why_not);
  }
  MoveTo(found.minibrot->region);
  // A region the view cannot take has been refused, and said so.
  if (view_.region.exact != found.minibrot->region) return;
  // Remembered only once the view has taken the region, so that N and the status line refer to a
  // minibrot that was really shown.
  path_ = MinibrotPath{search, *found.minibrot};
  Say("minibrot of period " + std::to_string(found.minibrot->period) + ", size " +
      found.minibrot->size);
}

void Explorer::CheckSearch() {
  if (!search_) return;
  const std::optional<deep::MinibrotFound> found = search_->Ended();
  if (!found) return;
  // Taken out of search_ first: Found moves the view, and GoTo would otherwise stop and drop the
  // very search whose result is being used.
  const std::shared_ptr<BackgroundSearch> ended = std::move(search_);
  search_.reset();
  Found(ended->Search(), ended->Deeper(), *found);
}

// Asks the search to stop without waiting for it. As search_ is cleared, a result that still comes
// in is not looked at.
void Explorer::StopSearch() {
  if (!search_) return;
  search_->Stop();
  search_.reset();
}

void BackgroundSearch::Run() {
  try {
    // The long work is done without the lock, which guards only the handing over. A stopped search
    // leaves ended_ empty.
    deep::MinibrotFound found = deep::FindMinibrot(search_, &stop_);
    const std::lock_guard lock(mutex_);
    ended_ = std::move(found);
  } catch (const deep::Stopped&) {
  }
}

std::optional<deep::MinibrotFound> BackgroundSearch::Ended() const {
  const std::lock_guard lock(mutex_);
  return ended_;
}

// One view in history for the whole drag, moved as the pointer moves; an
// offset asked for already (the release where the last move was) changes
// nothing.
void Explorer::Dragged(int dx, int dy) {
  if ((dx == 0 && dy == 0 && !drag_moved_) || drag_offset_ == std::pair{dx, dy}) return;
  drag_offset_ = {dx, dy};
  const std::optional<View> view = ViewOf(deep::Panned(drag_view_.Deep(), dx, dy));
  if (!view) return;
  // The first move adds a copy of the starting view, and Replace then shifts that copy, so Back
  // returns to where the drag began.
  if (!drag_moved_) GoTo(drag_view_);
  drag_moved_ = true;
  View moved = view_;
  moved.region = view->region;
  Replace(moved);
}

// A picture history kept for the view before is not the new view's.
void Explorer::Replace(const View& view) {
  // Overwrites the entry at the current place and leaves the others alone. A drag or a hold
  // therefore calls GoTo once before its first Replace, or the view it started from would be lost.
  StopSearch();
  view_ = view;
  history_[place_] = {view_, std::nullopt};
  NewPicture();
}

std::optional<std::pair<PointerEvent, PointerEvent>> Explorer::Rectangle() const {
  if (!drag_start_ || drag_start_->button != PointerButton::Right) return std::nullopt;
  return std::pair{*drag_start_, *drag_now_};
}

std::optional<std::pair<int, int>> Explorer::DragOffset() const {
  if (!drag_start_ || drag_start_->button != PointerButton::Left) return std::nullopt;
  return std::pair{drag_now_->x - drag_start_->x, drag_now_->y - drag_start_->y};
}

std::string Explorer::ViewJson() const {
  // A finished picture knows the iterations it settled on; before that the view's own limit is
  // reported. The place in the history is counted from 1, so the first of three views gives [1,
  // 3].
  const View view = picture_->Finished() ? picture_->ViewNow() : view_;
  std::ostringstream json;
  json << "{\"region\": " << JsonString(view.region.exact.Text()) << ", \"size\": [" << view.width
       << ", " << view.height << "], \"iterations\": " << view.iterations
       << ", \"automatic\": " << (view.automatic ? "true" : "false")
       << ", \"method\": " << JsonString(MethodName(coloring_)) << ", \"map\": [";
  for (std::size_t k = 0; k < coloring_.map.size(); ++k)
    json << (k ? ", " : "") << coloring_.map[k];
  json << "], \"density\": " << RealText(Colors().density) << ", \"history\": [" << place_ + 1
       << ", " << history_.size() << "]}\n";
  return json.str();
}

std::string Explorer::StatusText() const {
  const View view = picture_->ViewNow();
  std::string text = view.region.exact.cx + ", " + view.region.exact.cy + "  Height " +
                     ShortHeight(view.region.exact.height) + "  " + IterationsText(*picture_) +
                     "  " + ExactName(*picture_);
  if (picture_->Finished()) {
    char took[32];
    std::snprintf(took, sizeof took, "  %.2f s", picture_->Seconds());
    text += took;
  } else {
    int done = 0;
    // Only rows at the full level count: 180 of 720 give 25%.
    for (int j = 0; j < picture_->Height(); ++j) done += picture_->RowLevel(j) == Picture::kFull;
    text += "  computing " + std::to_string(done * 100 / std::max(1, picture_->Height())) + "%";
  }
  // The period is shown only while the view is exactly the region found; any pan or zoom hides it.
  if (path_ && path_->found.region == view.region.exact) {
    text += "  minibrot period " + std::to_string(path_->found.period);
  }
  if (search_) text += "  searching for a minibrot";
  if (background_) {
    text +=
        "  saving " + background_->Save().name + " " + std::to_string(background_->Percent()) + "%";
  }
  return text;
}

std::vector<std::string> Explorer::StatusLines(int columns) const {
  // At least one column, which Wrapped needs to get on.
  return Wrapped(StatusText(), static_cast<std::size_t>(std::max(columns, 1)));
}

std::string Explorer::Title() const {
  const deep::ExactRegion& region = view_.region.exact;
  return "Cardioid  " + Abbreviated(region.cx) + ", " + Abbreviated(region.cy) + "  Height " +
         ShortHeight(region.height) + "  (F1: keys)";
}

const std::vector<std::string>& Explorer::HelpLines() {
  // Built once and kept, so the reference stays good. The texts are not tied to the code: a change
  // to the keys in Key must be made here as well.
  static const std::vector<std::string> lines = {
      "Wheel            zoom in or out by 2 about the pointer",
      "Middle button, z x   held: zoom in or out about the pointer",
      "{ }              slower or faster holding zoom (2x a second at first)",
      "Left drag        pan",
      "Right drag       (or Shift + left drag) a rectangle to fill the window",
      "Arrows           pan by an eighth of the view",
      "+ - PgUp PgDn    zoom by 2 about the centre",
      "Home             the full view",
      "Backspace Alt+Left   back      Alt+Right   forward",
      "i I              double or halve the iterations (automatic off)",
      "a                automatic iterations",
      "m                colours: cutoff, modular, smooth",
      "[ ]              colour density",
      "d                shade smooth colours: none, by distance (de), as a slope",
      "F9 F10           the normal and the rainbow map",
      "c , .            colour cycling on and off, slower, faster",
      "s                save the view as explore-NNNN.png",
      "S                save at 2x or 4x the size",
      "w                write the view as a work file (NAME.par)",
      "n                the minibrot nearest the pointer (or the centre)",
      "N                the next minibrot deeper on the way to the same point",
      "Tab              status line",
      "F11 Alt+Enter    full screen",
      "F1 ?             this help",
      "q                quit",
  };
  return lines;
}

// Counts from 1 at each call and takes the first free number, so a gap left by a deleted file is
// filled. The link itself is examined, so a link that leads nowhere also counts as taken.
std::string Explorer::NextPngName() const {
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "explore-%04d.png", n);
    const std::optional<std::string> path = ResolveDosName(name);
    std::error_code error;
    // The name of a save being written is taken, though no file has it yet.
    const bool writing = background_ && background_->Save().name == name;
    if (path && !writing &&
        !std::filesystem::exists(std::filesystem::symlink_status(*path, error))) {
      return name;
    }
  }
}

// The picture must be finished, as its rows are coloured as they stand. The size is the picture's
// own. A refused picture throws ProgramExit before the output is opened.
void Explorer::WritePng(const std::string& name) const {
  const Picture& picture = *picture_;
  if (picture.Refused()) {
    throw ProgramExit{
        1, "cardioid: " + name + " not written: " + picture.Exact()->verification.Difference()};
  }
  const View view = picture.ViewNow();
  const Coloring coloring = Colors();
  const RowColors colors(coloring, view.iterations, picture.Pc());
  ImageOutput output(name);
  PngStream png(
      view.width, view.height, RenderTexts(view.region, view.iterations, coloring, picture.Exact()),
      [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
      output.Name(), colors.Pixels());
  std::vector<uint8_t> line;
  for (int j = 0; j < view.height; ++j) {
    picture.ColorRow(j, colors, line);
    png.WriteRow(line);
  }
  png.Finish();
  output.Commit();
}

void Explorer::SaveWindowPng() {
  FinishPicture();
  const std::string name = NextPngName();
  // A file that cannot be written becomes a message and the explorer goes on.
  try {
    WritePng(name);
    Say("saved " + name);
  } catch (const ProgramExit& failure) {
    Say(WithoutProgramName(failure));
  }
}

// Copies all that the save needs, so that a worker can use it while the explorer moves on. Factor
// 4 makes 5120 x 2880 of a 1280 x 720 picture.
LargerSave Explorer::Larger(int factor) const {
  LargerSave save{picture_->ViewNow(), Colors(), NextPngName(), threads_};
  save.view.width *= factor;
  save.view.height *= factor;
  return save;
}

void Explorer::SaveLarger(int factor, const std::function<void(double)>& progress) {
  FinishPicture();
  Say(WriteLargerSave(Larger(factor), progress, nullptr));
}

// Computes the picture afresh at its larger size, so the arithmetic may differ from the window's.
// A ProgramExit is turned into the message returned, but deep::Stopped passes through to the
// caller.
std::string WriteLargerSave(const LargerSave& save, const std::function<void(double)>& progress,
                            const deep::StopFlag* stop) {
  const View& view = save.view;
  try {
    const bool pc = PcArithmeticApplies(view.region.values, {view.width, view.height},
                                        view.iterations, save.coloring.smooth);
    std::optional<deep::CheckedPicture> checked;
    std::optional<ExactFacts> exact;
    if (!pc) {
      // The exact picture is made and checked before the output is opened, so a disagreement
      // returns without touching a file.
      checked.emplace(deep::MakeCheckedPicture(view.Deep(), std::nullopt, save.threads,
                                               std::nullopt,
                                               {[](uint64_t) {}, [](int, int) {}, stop}));
      exact = FactsOf(*checked);
      if (!exact->verification.Agrees()) {
        return save.name + " not written: " + exact->verification.Difference();
      }
    }
    const RowColors colors(save.coloring, view.iterations, pc);
    ImageOutput output(save.name);
    PngStream png(
        view.width, view.height, RenderTexts(view.region, view.iterations, save.coloring, exact),
        [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
        output.Name(), colors.Pixels());
    std::vector<uint8_t> line;
    // Multiplied as double, since the product of two int sides could overflow. The progress is a
    // share from 0 to 1: 7372800 pixels of 5120 x 2880 are 0.5.
    const double all = static_cast<double>(view.width) * view.height;
    const auto done = [&](long long pixels) { progress(static_cast<double>(pixels) / all); };
    // Rows come here in order on this thread: where a stop leaves the file
    // unwritten.
    const auto write = [&]<class Pixel>(std::span<const Pixel> row) {
      deep::CheckStop(stop);
      colors.Color(row, line);
      png.WriteRow(line);
    };
    // Only an exact picture with shaded smooth colours needs the shapes of its pixels. The other
    // cases are counted plainly, with a null picture standing for the 80-bit arithmetic.
    if (!pc && save.coloring.smooth && save.coloring.shade.kind != ShadeKind::None) {
      deep::CountShapedRows(
          checked->picture, 0, view.height, save.threads,
          [&](std::span<const deep::ShapedCount> row) { write(row); }, done, stop);
    } else {
      CountPictureRows(
          view.region.values, {view.width, view.height}, {0, view.height}, save.threads,
          checked ? &*checked : nullptr, [&](std::span<const deep::PixelCount> row) { write(row); },
          done, stop);
    }
    png.Finish();
    output.Commit();
    return "saved " + save.name + " at " + std::to_string(view.width) + " x " +
           std::to_string(view.height);
  } catch (const ProgramExit& failure) {
    return WithoutProgramName(failure);
  }
}

void BackgroundSave::Run(const deep::StopFlag* stop) {
  std::string message;
  try {
    // The share is kept as a whole percentage for the status line, which reads it while the save
    // runs.
    message = WriteLargerSave(
        save_, [this](double share) { percent_ = static_cast<int>(share * 100); }, stop);
  } catch (const deep::Stopped&) {
    message = "not saved: stopped";
  }
  // A finished, a refused and a stopped save each leave a message here, and its presence tells
  // CheckSaves that the save has ended.
  const std::lock_guard lock(mutex_);
  ended_ = message;
}

std::optional<std::string> BackgroundSave::Ended() const {
  const std::lock_guard lock(mutex_);
  return ended_;
}

// In a window the worker computes the picture: a save waits for it.
void Explorer::SaveWhenFinished(int factor) {
  if (waiting_save_) return Say("a save is waiting for the picture; wait for it");
  // The picture is kept with the factor so that CheckSaves can tell whether it is still the
  // current one.
  waiting_save_.emplace(factor, picture_);
  if (!picture_->Finished()) Say("saving once the picture is finished");
  // Checked at once, so that a picture already finished is saved without waiting for the next
  // call.
  CheckSaves();
}

void Explorer::CheckSaves() {
  if (background_) {
    if (const auto ended = background_->Ended()) {
      background_.reset();
      Say(*ended);
    }
  }
  if (!waiting_save_) return;
  // Copied, as waiting_save_ is cleared before the values are used.
  const auto [factor, picture] = *waiting_save_;
  // The pointers are compared, not the views: any new picture, even one made for a resize or
  // another shade, cancels the save, while a mere change of map does not.
  if (picture != picture_) {
    waiting_save_.reset();
    return Say("not saved: the view changed before its picture was finished");
  }
  if (!picture_->Finished()) return;
  waiting_save_.reset();
  if (factor == 1) return SaveWindowPng();
  // No other save can be held here: EntryKey refuses a larger one while background_ is set, and a
  // waiting save keeps out a second. The saver gets a share of the object, and background_ keeps
  // one for the progress and the result.
  background_ = std::make_shared<BackgroundSave>(Larger(factor));
  saver_(background_);
}

void Explorer::WriteWorkFile(const std::string& entered) {
  const std::string name = WorkFileName(entered);
  if (name.empty()) return Say("no work file name given");
  const View view = picture_->ViewNow();
  // The file holds only the region's rounded values, so it is written only where those stand for
  // the exact region in full; otherwise it would name another view.
  if (!ParameterFileHolds(view.region.exact.Text(), view.region.values)) {
    return Say("the region needs more digits than a parameter file holds; not written");
  }
  try {
    WriteParameterFile(name + ".par", view.region.values);
    Say("wrote " + name + ".par");
  } catch (const ProgramExit& failure) {
    Say(WithoutProgramName(failure));
  }
}

}  // namespace cardioid::explore
