#include "explore/explorer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "cli/image_output.h"
#include "cli/png_metadata.h"
#include "deep/mp_real.h"
#include "deep/view_geometry.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "state/number_rule.h"
#include "state/parameter_file.h"

namespace cardioid::explore {

namespace {

constexpr const char* kFullView = "-0.5,0,2.5";
// A right drag smaller than this (in both directions) is no rectangle.
constexpr int kSmallestRectangle = 3;

constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47, kScanPgUp = 0x49, kScanPgDn = 0x51;
constexpr uint8_t kScanF1 = 0x3B, kScanF9 = 0x43, kScanF10 = 0x44;

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string ExactName(const Picture& picture) {
  if (picture.Pc()) return "80-bit";
  if (!picture.Exact()) return "exact";
  const ExactFacts& facts = *picture.Exact();
  return "exact at " + std::to_string(facts.bits) + " bits, " + deep::KindName(facts.kind) +
         " deltas, verified " + facts.verification.Text();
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

}  // namespace

Explorer::Explorer(const View& start, const Coloring& coloring, int threads)
    : view_(start), coloring_(coloring), threads_(threads) {
  if (view_.automatic) view_.iterations = DepthIterations(view_.region.exact);
  history_.push_back({view_, std::nullopt});
  NewPicture();
}

View Explorer::ViewOf(const deep::ExactRegion& region) const {
  View view = view_;
  auto [read, why] = RegionOfText(region.Text());
  view.region = *read;
  if (view.automatic) view.iterations = DepthIterations(region);
  return view;
}

// The finished picture, kept while the next is made where its pixels can
// be reused: only the 80-bit arithmetic's are (an exact picture's depend on
// its reference).
void Explorer::KeepPrevious() {
  if (!picture_ || !picture_->Finished()) return;
  previous_ = picture_->Pc() ? picture_ : nullptr;
}

void Explorer::NewPicture() {
  KeepPrevious();
  // An unfinished picture goes before the new one is made, so that no more
  // than two are ever held.
  picture_.reset();
  picture_ = std::make_shared<Picture>(view_, coloring_.smooth);
}

void Explorer::GoTo(const View& view) {
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(place_) + 1, history_.end());
  history_.push_back({view, std::nullopt});
  if (history_.size() > kHistoryViews) history_.pop_front();
  place_ = history_.size() - 1;
  view_ = view;
  NewPicture();
}

void Explorer::Show(const View& view) {
  view_ = view;
  const Stored& stored = history_[place_];
  if (stored.picture && stored.picture->smooth == coloring_.smooth &&
      stored.view.width == view.width && stored.view.height == view.height) {
    KeepPrevious();
    picture_.reset();
    picture_ = std::make_shared<Picture>(*stored.picture);
    view_ = stored.view;
    return;
  }
  NewPicture();
}

void Explorer::Back(int step) {
  const auto target = static_cast<std::ptrdiff_t>(place_) + step;
  if (target < 0 || target >= static_cast<std::ptrdiff_t>(history_.size())) return;
  place_ = static_cast<std::size_t>(target);
  View view = history_[place_].view;
  view.width = view_.width;
  view.height = view_.height;
  Show(view);
}

void Explorer::PictureFinished() {
  Stored& stored = history_[place_];
  if (!(picture_->ViewNow().region.exact == stored.view.region.exact)) return;
  stored.view = picture_->ViewNow();
  view_.iterations = stored.view.iterations;
  stored.picture = picture_->Stored();
  Trim();
}

// Drops the pictures of the views farthest from the current one until the
// packed pictures fit their budget.
void Explorer::Trim() {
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

void Explorer::FinishPicture() {
  if (picture_->Finished()) return;
  picture_->Compute(previous_.get(), threads_, nullptr, [] {});
  PictureFinished();
}

void Explorer::Resize(int width, int height) {
  if (width == view_.width && height == view_.height) return;
  view_.width = width;
  view_.height = height;
  history_[place_].view.width = width;
  history_[place_].view.height = height;
  history_[place_].picture.reset();
  previous_.reset();
  picture_ = std::make_shared<Picture>(view_, coloring_.smooth);
}

void Explorer::SetIterations(uint32_t iterations, bool automatic) {
  View view = view_;
  view.automatic = automatic;
  view.iterations = automatic ? DepthIterations(view.region.exact) : iterations;
  if (view == view_) return;
  GoTo(view);
}

void Explorer::ColoringChanged() {
  // The arithmetic render would choose may change with smooth colours.
  if (picture_->Pc() != PcArithmeticApplies(view_.region.values, {view_.width, view_.height},
                                            view_.iterations, coloring_.smooth)) {
    picture_ = std::make_shared<Picture>(view_, coloring_.smooth);
    previous_.reset();
  }
}

void Explorer::Cycle(double steps) {
  cycled_ += steps;
  if (coloring_.smooth) {
    coloring_.offset = std::fmod(coloring_.offset + steps, 16.0 / coloring_.density);
    return;
  }
  while (cycled_ >= 1) {
    cycled_ -= 1;
    std::rotate(coloring_.map.begin(), coloring_.map.begin() + 1, coloring_.map.end());
  }
}

void Explorer::Say(const std::string& text) {
  message_ = text;
  if (sink_) sink_(text);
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

void Explorer::EntryKey(KeyPress key) {
  if (key.ch == 27) {
    entry_ = Entry::None;
    Say("");
    return;
  }
  if (entry_ == Entry::SaveFactor) {
    if (key.ch != '2' && key.ch != '4') return;
    entry_ = Entry::None;
    const int factor = key.ch - '0';
    if (!saver_) return SaveLarger(factor, [](double) {});
    if (background_) return Say("a save is being written; wait for it to end");
    return SaveWhenFinished(factor);
  }
  if (key.ch == 13) {
    entry_ = Entry::None;
    WriteWorkFile(entered_);
  } else if (key.ch == 8) {
    if (!entered_.empty()) entered_.pop_back();
  } else if (key.ch >= 32 && key.ch < 127 && entered_.size() < 64) {
    entered_ += static_cast<char>(key.ch);
  }
}

void Explorer::Key(KeyPress key) {
  if (entry_ != Entry::None) return EntryKey(key);
  const auto zoom_centre = [this](int notches) {
    GoTo(ViewOf(deep::Zoomed(view_.Deep(), {view_.width / 2.0, view_.height / 2.0}, notches)));
  };
  const auto pan = [this](int dx, int dy) { GoTo(ViewOf(deep::Panned(view_.Deep(), dx, dy))); };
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
        return GoTo(ViewOf(deep::ParseExactRegion(kFullView)));
      case kAltLeftScan:
        return Back(-1);
      case kAltRightScan:
        return Back(1);
      case kScanF1:
        help_ = !help_;
        return;
      case kScanF9:
        coloring_.map = *ParseMap("normal");
        return ColoringChanged();
      case kScanF10:
        coloring_.map = *ParseMap("rainbow");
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
      return SetIterations(static_cast<uint32_t>(std::min<uint64_t>(
                               uint64_t{picture_->Iterations()} * 2, deep::kMaxIterations)),
                           false);
    case 'I':
      return SetIterations(std::max(deep::kMinIterations, picture_->Iterations() / 2), false);
    case 'a':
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
      return ColoringChanged();
    case '[':
      coloring_.density = std::max(coloring_.density / 2, 1.0 / 64);
      return;
    case ']':
      coloring_.density = std::min(coloring_.density * 2, 1024.0);
      return;
    case 'c':
      cycling_ = !cycling_;
      return;
    case ',':
      cycle_speed_ = std::max(cycle_speed_ - 1, 0);
      return;
    case '.':
      cycle_speed_ = std::min<int>(cycle_speed_ + 1, std::size(kCycleSpeeds) - 1);
      return;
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
    default:
      return;
  }
}

void Explorer::Pointer(const PointerEvent& event) {
  const auto at = [](const PointerEvent& e) { return deep::Position{double(e.x), double(e.y)}; };
  switch (event.action) {
    case PointerAction::Wheel:
      for (int k = 0; k < std::abs(event.notches); ++k) {
        GoTo(ViewOf(deep::Zoomed(view_.Deep(), at(event), event.notches > 0 ? 1 : -1)));
      }
      return;
    case PointerAction::Press:
      drag_start_ = event;
      drag_now_ = event;
      drag_view_ = view_;
      drag_moved_ = false;
      return;
    case PointerAction::Move:
    case PointerAction::Release: {
      if (!drag_start_) return;
      drag_now_ = event;
      const PointerEvent start = *drag_start_;
      const int dx = event.x - start.x;
      const int dy = event.y - start.y;
      if (event.action == PointerAction::Release) drag_start_.reset();
      if (start.button == PointerButton::Left) {
        if (dx == 0 && dy == 0 && !drag_moved_) return;
        // One view in history for the whole drag, moved as the pointer moves.
        if (!drag_moved_) GoTo(drag_view_);
        drag_moved_ = true;
        auto [read, why] = RegionOfText(deep::Panned(drag_view_.Deep(), dx, dy).Text());
        view_.region = *read;
        history_[place_].view = view_;
        NewPicture();
      } else if (event.action == PointerAction::Release && std::abs(dx) >= kSmallestRectangle &&
                 std::abs(dy) >= kSmallestRectangle) {
        GoTo(ViewOf(deep::Framed(drag_view_.Deep(), at(start), at(event))));
      }
      return;
    }
  }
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
  const View view = picture_->Finished() ? picture_->ViewNow() : view_;
  std::ostringstream json;
  json << "{\"region\": " << JsonString(view.region.exact.Text()) << ", \"size\": [" << view.width
       << ", " << view.height << "], \"iterations\": " << view.iterations
       << ", \"automatic\": " << (view.automatic ? "true" : "false")
       << ", \"method\": " << JsonString(MethodName(coloring_)) << ", \"map\": [";
  for (std::size_t k = 0; k < coloring_.map.size(); ++k)
    json << (k ? ", " : "") << coloring_.map[k];
  json << "], \"density\": " << RealText(coloring_.density) << ", \"history\": [" << place_ + 1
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
    for (int j = 0; j < picture_->Height(); ++j) done += picture_->RowLevel(j) == Picture::kFull;
    text += "  computing " + std::to_string(done * 100 / std::max(1, picture_->Height())) + "%";
  }
  if (background_) {
    text +=
        "  saving " + background_->Save().name + " " + std::to_string(background_->Percent()) + "%";
  }
  return text;
}

const std::vector<std::string>& Explorer::HelpLines() {
  static const std::vector<std::string> lines = {
      "Wheel            zoom in or out by 2 about the pointer",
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
      "F9 F10           the normal and the rainbow map",
      "c , .            colour cycling on and off, slower, faster",
      "s                save the view as explore-NNNN.png",
      "S                save at 2x or 4x the size",
      "w                write the view as a work file (NAME.par)",
      "Tab              status line",
      "F1 ?             this help",
      "q                quit",
  };
  return lines;
}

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

void Explorer::WritePng(const std::string& name) const {
  const Picture& picture = *picture_;
  const View view = picture.ViewNow();
  const RowColors colors(coloring_, view.iterations, picture.Pc());
  ImageOutput output(name);
  PngStream png(
      view.width, view.height,
      RenderTexts(view.region, view.iterations, coloring_, picture.Exact()),
      [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
      output.Name(), colors.Pixels());
  std::vector<uint8_t> line;
  for (int j = 0; j < view.height; ++j) {
    picture.ColorRow(j, false, colors, line);
    png.WriteRow(line);
  }
  png.Finish();
  output.Commit();
}

void Explorer::SaveWindowPng() {
  FinishPicture();
  const std::string name = NextPngName();
  try {
    WritePng(name);
    Say("saved " + name);
  } catch (const ProgramExit& failure) {
    Say(WithoutProgramName(failure));
  }
}

LargerSave Explorer::Larger(int factor) const {
  LargerSave save{picture_->ViewNow(), coloring_, NextPngName(), threads_};
  save.view.width *= factor;
  save.view.height *= factor;
  return save;
}

void Explorer::SaveLarger(int factor, const std::function<void(double)>& progress) {
  FinishPicture();
  Say(WriteLargerSave(Larger(factor), progress, nullptr));
}

std::string WriteLargerSave(const LargerSave& save, const std::function<void(double)>& progress,
                            const deep::StopFlag* stop) {
  const View& view = save.view;
  try {
    const bool pc = PcArithmeticApplies(view.region.values, {view.width, view.height},
                                        view.iterations, save.coloring.smooth);
    std::optional<deep::CheckedPicture> checked;
    std::optional<ExactFacts> exact;
    if (!pc) {
      checked.emplace(deep::MakeCheckedPicture(view.Deep(), kDefaultVerify, save.threads,
                                               std::nullopt,
                                               {[](uint64_t) {}, [](int, int) {}, stop}));
      exact = FactsOf(*checked);
    }
    const RowColors colors(save.coloring, view.iterations, pc);
    ImageOutput output(save.name);
    PngStream png(
        view.width, view.height, RenderTexts(view.region, view.iterations, save.coloring, exact),
        [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
        output.Name(), colors.Pixels());
    std::vector<uint8_t> line;
    const double all = static_cast<double>(view.width) * view.height;
    const auto done = [&](long long pixels) { progress(static_cast<double>(pixels) / all); };
    // Rows come here in order on this thread: where a stop leaves the file
    // unwritten.
    const auto write = [&](std::span<const deep::PixelCount> row) {
      deep::CheckStop(stop);
      colors.Color(row, line);
      png.WriteRow(line);
    };
    CountPictureRows(view.region.values, {view.width, view.height}, {0, view.height}, save.threads,
                     checked ? &*checked : nullptr, write, done, stop);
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
    message = WriteLargerSave(
        save_, [this](double share) { percent_ = static_cast<int>(share * 100); }, stop);
  } catch (const deep::Stopped&) {
    message = "not saved: stopped";
  }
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
  waiting_save_.emplace(factor, picture_);
  if (!picture_->Finished()) Say("saving once the picture is finished");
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
  const auto [factor, picture] = *waiting_save_;
  if (picture != picture_) {
    waiting_save_.reset();
    return Say("not saved: the view changed before its picture was finished");
  }
  if (!picture_->Finished()) return;
  waiting_save_.reset();
  if (factor == 1) return SaveWindowPng();
  background_ = std::make_shared<BackgroundSave>(Larger(factor));
  saver_(background_);
}

void Explorer::WriteWorkFile(const std::string& entered) {
  const std::string name = WorkFileName(entered);
  if (name.empty()) return Say("no work file name given");
  const View view = picture_->ViewNow();
  if (!FitsParameterFile(view.region.exact.Text(), view.region.values)) {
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
