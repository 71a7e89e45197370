#include "frontends/sdl/sdl_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "frontends/common/font.h"
#include "frontends/common/render.h"
#include "frontends/common/script_typist.h"
#include "frontends/sdl/beeper.h"
#include "frontends/sdl/keyboard_feed.h"
#include "frontends/sdl/monitor_picture.h"
#include "frontends/sdl/mouse_feed.h"
#include "frontends/sdl/sdl_video.h"
#include "platform/palette.h"
#include "platform/program_exit.h"

// Last, as Xlib's macros (None, Status, ...) would break the headers above.
#include <SDL_syswm.h>
#include <poll.h>

namespace cardioid {

namespace {

constexpr int kDefaultRefreshHz = 60;
// The VGA text cursor: scan lines 13 and 14 of the cell, on for 8 and off
// for 8 frames of the 70 Hz text mode.
constexpr int kCursorTop = 13;
constexpr int kCursorBottom = 14;
constexpr uint64_t kCursorPhaseMs = 8 * 1000 / 70;
// Room left for the window's frame and title when choosing its first size.
constexpr int kDecorationRoom = 64;

// SIGINT and SIGTERM end the program as closing the window does, with
// status 128 + the signal. The handler can reach nothing else, so the
// signal waits here until the frontend takes it.
constexpr std::array<int, 2> kEndSignals = {SIGINT, SIGTERM};
std::atomic<int> g_end_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnEndSignal(int signal) {
  g_end_signal = signal;
}

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

// Ends SDL's video when the frontend goes, after everything made with it.
struct VideoSubsystem {
  VideoSubsystem() = default;
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;
  ~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// What the window shows of the video card.
struct ShownScreen {
  int mode = -1;
  std::array<Cell, kTextRows * kTextCols> cells{};
  std::array<uint8_t, ScreenWidth * ScreenHeight> frame{};
};

// The cell under a shown cursor.
struct CursorCell {
  int row = 0;  // 0: no cursor shown
  int col = 0;
  bool operator==(const CursorCell&) const = default;
};

// The smallest box holding both boxes; an empty box holds nothing.
PixelBox Union(const PixelBox& a, const PixelBox& b) {
  if (a.width == 0) return b;
  if (b.width == 0) return a;
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width);
  const int y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelBox CellBox(const CursorCell& cell) {
  if (cell.row == 0) return {};
  return {(cell.col - 1) * kGlyphWidth, (cell.row - 1) * kGlyphHeight, kGlyphWidth, kGlyphHeight};
}

// The pixels of the monitor's picture that change from what is shown to
// what the video card holds now, in the same mode.
PixelBox Changes(const ShownScreen& shown, const Pc& pc) {
  PixelBox box;
  if (pc.video.Graphics()) {
    const auto& frame = pc.video.Frame();
    for (int y = 0; y < ScreenHeight; ++y) {
      const uint8_t* a = &shown.frame[y * ScreenWidth];
      const uint8_t* b = &frame[y * ScreenWidth];
      if (std::memcmp(a, b, ScreenWidth) == 0) continue;
      int x0 = 0;
      while (a[x0] == b[x0]) ++x0;
      int x1 = ScreenWidth;
      while (a[x1 - 1] == b[x1 - 1]) --x1;
      box = Union(box, {x0, y, x1 - x0, 1});
    }
    return box;
  }
  const auto& cells = pc.text.Cells();
  if (std::equal(cells.begin(), cells.end(), shown.cells.begin())) return box;
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= kTextCols; ++col) {
      const int i = (row - 1) * kTextCols + (col - 1);
      if (cells[i] != shown.cells[i]) box = Union(box, CellBox({row, col}));
    }
  }
  return box;
}

// The picture with the cursor's scan lines in the colour of its cell.
Picture WithCursor(const Picture& picture, const CursorCell& cursor, Rgb colour) {
  Picture out = picture;
  for (int gy = kCursorTop; gy <= kCursorBottom; ++gy) {
    const int y = (cursor.row - 1) * kGlyphHeight + gy;
    for (int gx = 0; gx < kGlyphWidth; ++gx) {
      const int x = (cursor.col - 1) * kGlyphWidth + gx;
      uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
  return out;
}

// The X connection's descriptor, or -1 when the window is not on X.
int XDescriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

class SdlFrontend final : public Frontend {
 public:
  SdlFrontend(WindowPtr window, const FrontendSettings& settings)
      : window_(std::move(window)),
        x_descriptor_(XDescriptor(window_.get())),
        typist_(settings.script),
        integer_scale_(settings.integer_scale) {
    SDL_DisplayMode mode;
    const int hz = SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : kDefaultRefreshHz;
    frame_ms_ = static_cast<uint64_t>(std::max(1, 1000 / hz));
    g_end_signal = 0;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // File operations elsewhere must not fail with EINTR; a second signal
    // ends a program that does not stop at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
      sigaction(kEndSignals[i], &action, &previous_[i]);
    }
  }
  ~SdlFrontend() override {
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
      sigaction(kEndSignals[i], &previous_[i], nullptr);
    }
  }
  SdlFrontend(const SdlFrontend&) = delete;
  SdlFrontend& operator=(const SdlFrontend&) = delete;

  void Idle(Pc& pc) override;
  void Look(Pc& pc) override;
  void Beep(Pc&) override { beeper_.Beep(); }

 private:
  void Handle(const SDL_Event& event, Pc& pc);
  // Closes on a signal that has arrived.
  void TakeSignal(Pc& pc);
  // Waits for events until a key has been queued or the next frame is due.
  void Wait(Pc& pc);
  // Once a frame: shows what has changed on the screen.
  void Refresh(const Pc& pc);
  void Take(const Pc& pc);
  void Draw(const Pc& pc, bool whole, const PixelBox& changed);
  void ToggleFullScreen();
  void Close(Pc& pc);

  VideoSubsystem video_;
  WindowPtr window_;
  int x_descriptor_;
  Beeper beeper_;
  KeyboardFeed keyboard_;
  ScriptTypist typist_;
  bool integer_scale_;
  std::array<struct sigaction, kEndSignals.size()> previous_{};
  ShownScreen shown_;
  Picture picture_;  // what is shown, without the cursor
  CursorCell cursor_;
  PixelBox monitor_;        // in the surface's pixels
  PixelBox mouse_monitor_;  // the same in the window's coordinates, those of the mouse
  std::optional<StretchedPicture> stretched_;
  std::vector<uint32_t> pixels_;
  bool redraw_ = true;      // the whole window is to be drawn afresh
  int windowed_width_ = 0;  // the window's size before full screen
  int windowed_height_ = 0;
  bool closing_ = false;
  int end_status_ = 0;
  uint64_t frame_ms_ = 1000 / kDefaultRefreshHz;
  uint64_t next_frame_ = 0;
};

// Closing the window ends the program at the next idle point, as Quit does.
// The key press {0, 0}, which every command ignores, stops work in progress
// the way a key would, so a picture being made keeps its finished columns.
void SdlFrontend::Idle(Pc& pc) {
  TakeSignal(pc);
  if (!typist_.Done()) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, pc);
    if (!closing_ && typist_.TypeNext(pc)) {
      Refresh(pc);
      return;
    }
  }
  if (!closing_) Wait(pc);
  TakeSignal(pc);
  if (closing_) throw ProgramExit{end_status_, ""};
  Refresh(pc);
}

void SdlFrontend::TakeSignal(Pc& pc) {
  if (g_end_signal.load(std::memory_order_relaxed) == 0) return;
  const int signal = g_end_signal.exchange(0);
  if (!closing_) end_status_ = 128 + signal;
  Close(pc);
}

void SdlFrontend::Look(Pc& pc) {
  TakeSignal(pc);
  if (!typist_.Done()) typist_.Look(pc);
  if (SDL_GetTicks64() < next_frame_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event, pc);
  Refresh(pc);
}

void SdlFrontend::Wait(Pc& pc) {
  const uint64_t now = SDL_GetTicks64();
  const int timeout = next_frame_ > now ? static_cast<int>(next_frame_ - now) : 0;
  SDL_Event event;
  if (x_descriptor_ < 0) {
    if (!SDL_WaitEventTimeout(&event, timeout)) return;
    Handle(event, pc);
  } else if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
    // On X, SDL's own wait wakes itself with a message to the window from a
    // second connection; one still on its way when the window closes is
    // reported as an error that ends the process. Sleeping on the
    // connection needs no such message.
    SDL_PumpEvents();
    pollfd x{x_descriptor_, POLLIN, 0};
    if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && poll(&x, 1, timeout) <= 0) return;
  }
  // Later events wait for the program to take this key or mouse event, so
  // that a close right behind a key takes effect after it, and the program
  // has the screen it acts on up to date for each mouse event.
  while (!pc.InputQueued() && SDL_PollEvent(&event)) Handle(event, pc);
}

void SdlFrontend::Handle(const SDL_Event& event, Pc& pc) {
  switch (event.type) {
    case SDL_QUIT:
      Close(pc);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) Close(pc);
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      if (IsFullScreenKey(event.key)) {
        if (event.key.repeat == 0) ToggleFullScreen();
        break;
      }
      [[fallthrough]];
    case SDL_TEXTINPUT:
      // While a key script is typed, the keyboard and the mouse are the
      // script's.
      if (typist_.Done()) keyboard_.Handle(event, pc);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      if (typist_.Done()) FeedMouse(event, mouse_monitor_, pc);
      break;
    default:
      break;
  }
}

void SdlFrontend::Close(Pc& pc) {
  if (!closing_) pc.PushKey({0, 0});
  closing_ = true;
}

void SdlFrontend::Refresh(const Pc& pc) {
  const uint64_t now = SDL_GetTicks64();
  if (now < next_frame_) return;
  next_frame_ = now + frame_ms_;
  beeper_.Settle();

  const bool whole = redraw_ || pc.video.Mode() != shown_.mode;
  PixelBox changed = whole ? PixelBox{} : Changes(shown_, pc);
  if (whole || changed.width > 0) Take(pc);
  const bool cursor_on = !pc.video.Graphics() && now / kCursorPhaseMs % 2 == 0;
  const CursorCell cursor = cursor_on ? CursorCell{pc.text.Row(), pc.text.Col()} : CursorCell{};
  if (cursor != cursor_) changed = Union(changed, Union(CellBox(cursor_), CellBox(cursor)));
  cursor_ = cursor;
  if (whole || changed.width > 0) Draw(pc, whole, changed);
}

void SdlFrontend::Take(const Pc& pc) {
  shown_.mode = pc.video.Mode();
  if (pc.video.Graphics()) {
    shown_.frame = pc.video.Frame();
  } else {
    shown_.cells = pc.text.Cells();
  }
  picture_ = RenderScreen(pc);
}

// Draws into the window's own surface and sends only the part that changed,
// so that a blink of the cursor costs a few hundred pixels.
void SdlFrontend::Draw(const Pc& pc, bool whole, const PixelBox& changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) return;
  const PixelBox monitor = FitMonitor(surface->w, surface->h, integer_scale_);
  if (whole || monitor != monitor_ || !stretched_) {
    whole = true;
    monitor_ = monitor;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    if (surface->w > 0 && surface->h > 0) {
      mouse_monitor_ = {monitor.x * width / surface->w, monitor.y * height / surface->h,
                        monitor.width * width / surface->w, monitor.height * height / surface->h};
    }
    stretched_.emplace(picture_.width, picture_.height, monitor.width, monitor.height);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  const PixelBox part =
      stretched_->Reach(whole ? PixelBox{0, 0, picture_.width, picture_.height} : changed);
  if (part.width > 0 && part.height > 0) {
    pixels_.resize(static_cast<std::size_t>(part.width) * part.height);
    if (cursor_.row != 0) {
      const Rgb colour = kPcPalette[pc.text.At(cursor_.row, cursor_.col).fg];
      stretched_->Draw(WithCursor(picture_, cursor_, colour), part, pixels_.data(), part.width);
    } else {
      stretched_->Draw(picture_, part, pixels_.data(), part.width);
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* dest = static_cast<uint8_t*>(surface->pixels) +
                 static_cast<std::ptrdiff_t>(monitor.y + part.y) * surface->pitch +
                 (monitor.x + part.x) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(part.width, part.height, SDL_PIXELFORMAT_RGB888, pixels_.data(),
                      part.width * 4, surface->format->format, dest, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_.get());
  } else if (part.width > 0 && part.height > 0) {
    const SDL_Rect rect{monitor.x + part.x, monitor.y + part.y, part.width, part.height};
    SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1);
  }
  redraw_ = false;
}

// Without a window manager no event tells of the size the window gets back
// on leaving full screen, and SDL would go on drawing at the full screen's:
// the windowed size is set again, which takes the size afresh.
void SdlFrontend::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  if (!full) SDL_GetWindowSize(window_.get(), &windowed_width_, &windowed_height_);
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (full) SDL_SetWindowSize(window_.get(), windowed_width_, windowed_height_);
  redraw_ = true;
}

// The largest whole multiple of the 640 x 480 screen that fits the display.
int FirstScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return std::max(1, std::min(usable.w / 640, (usable.h - kDecorationRoom) / 480));
}

}  // namespace

FrontendStart StartSdlFrontend(const FrontendSettings& settings) {
  // A program that waits at its menu must not keep the screen saver away,
  // nor switch off the desktop's compositor.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The system's own window buffer (shared memory on X11) takes the changed
  // rectangles alone; a GPU texture would be sent whole every time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "Cardioid");
  // The frontend handles SIGINT and SIGTERM itself, to end with their status.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (std::string why = StartVideo(); !why.empty()) return {nullptr, why};
  const int scale = FirstScale();
  WindowPtr window(SDL_CreateWindow("Cardioid", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    640 * scale, 480 * scale,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window || SDL_GetWindowSurface(window.get()) == nullptr) {
    const std::string why = std::string("cannot create the window: ") + SDL_GetError();
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return {nullptr, why};
  }
  SDL_SetWindowMinimumSize(window.get(), 320, 240);
  return {std::make_unique<SdlFrontend>(std::move(window), settings), ""};
}

}  // namespace cardioid

extern "C" const cardioid::FrontendModule cardioid_frontend_module{&cardioid::StartSdlFrontend};
