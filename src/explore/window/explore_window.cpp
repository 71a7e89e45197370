// The explorer's window: SDL events become the explorer's keys and pointer
// events; the explorer's worker computes the current picture, which is shown as
// it grows over the last picture moved and scaled to where the new view
// puts it.
#include "explore/explore_window.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "explore/frames.h"
#include "explore/worker.h"
#include "frontends/common/font.h"
#include "frontends/sdl/sdl_video.h"

namespace cardioid::explore {

namespace {

constexpr int kStartWidth = 1280;
constexpr int kStartHeight = 720;
// The frames of a held zoom or colour cycling: the display's 60 a second.
constexpr int kFrameMs = 16;

// SIGINT and SIGTERM, blocked on every thread, taken by one that waits for
// them and tells the window.
class EndSignals {
 public:
  explicit EndSignals(Uint32 event) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    thread_ = std::thread([this, event] {
      for (;;) {
        int signal = 0;
        sigwait(&set_, &signal);
        if (ending_) return;
        SDL_Event e{};
        e.type = event;
        e.user.code = signal;
        SDL_PushEvent(&e);
      }
    });
  }
  ~EndSignals() {
    ending_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  sigset_t set_{};
  sigset_t previous_{};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

// The window's surface as a frame: one buffer that the system shows (shared
// memory on X11), where textures would take three copies of a 3840 x 2160
// picture and the driver's own.
// A held zoom's clock: its press and release by the times of their events,
// so that a hold lasts as long as it was held however late its events are
// taken.
double Seconds(Uint32 ticks) {
  return static_cast<double>(ticks) / 1000;
}

FrameBuffer FrameOf(SDL_Surface* surface) {
  const SDL_PixelFormat& f = *surface->format;
  return {static_cast<uint8_t*>(surface->pixels),
          surface->pitch,
          surface->w,
          surface->h,
          {f.BytesPerPixel, f.Rshift, f.Gshift, f.Bshift, f.Rloss, f.Gloss, f.Bloss, f.Amask}};
}

class Window {
 public:
  Window(SDL_Window* window, Explorer& explorer, Uint32 events)
      : window_(window), explorer_(explorer), events_(events) {}

  int Run();

 private:
  void Sized();
  void Follow();
  void Text(const FrameBuffer& frame, int x, int y, const std::string& text, Rgb colour);
  // Draws them; what they show, to tell whether they changed.
  std::string Overlays(const FrameBuffer& frame);
  void Frame();
  void Handle(const SDL_Event& event);
  void Keyed(const SDL_KeyboardEvent& key);
  // The window position of the pointer, in the view's pixels; the centre
  // where the pointer is not over the window.
  deep::Position PointerAt() const;
  void Held(const SDL_KeyboardEvent& key);
  void ToggleFullScreen();

  SDL_Window* window_;
  Explorer& explorer_;
  Uint32 events_;  // the worker's; the signals' the next
  std::optional<Worker> worker_;
  std::shared_ptr<Picture> shown_;
  bool stored_ = false;
  Frames frames_;
  bool stale_ = true;     // the display's copy of the frame is not the frame
  std::string overlays_;  // what the overlays showed in the frame sent last
  int status_ = -1;
  uint64_t last_cycle_ = 0;
  uint64_t next_hold_ = 0;  // when a held zoom takes its next step
};

void Window::Sized() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const int w = std::max(surface->w, 1);
  const int h = std::max(surface->h, 1);
  if (w == explorer_.CurrentView().width && h == explorer_.CurrentView().height) return;
  explorer_.Resize(w, h);
}

// A new picture: what is shown now becomes the backdrop it grows over,
// moved and scaled to where the new view puts it, and the new picture
// computes first what the backdrop does not show. A picture of another size
// (the window's before it was resized, or one that history kept at another
// size) is scaled to the window first.
void Window::Follow() {
  const std::shared_ptr<Picture> current = explorer_.CurrentPicture();
  if (current == shown_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (shown_ && surface != nullptr) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const FrameBuffer frame = FrameOf(surface);
    const auto at_frame = [&frame](View view) {
      view.width = frame.width;
      view.height = frame.height;
      return view;
    };
    if (shown_->Width() != frame.width || shown_->Height() != frame.height) {
      frames_.Scale(frame, *shown_, explorer_.Colors(), explorer_.Threads() + 1);
    }
    current->ShowOver(
        frames_.Follow(frame, at_frame(shown_->ViewNow()), at_frame(current->ViewNow())));
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  shown_ = current;
  SDL_SetWindowTitle(window_, explorer_.Title().c_str());
  stored_ = current->Finished();
  worker_->Start(current, explorer_.PreviousPicture());
}

// A line of text over a darkened band, clipped to the surface.
void Window::Text(const FrameBuffer& frame, int x, int y, const std::string& text, Rgb colour) {
  const Font& font = ConsoleFont();
  const uint32_t ink = frame.format.Map(colour);
  const int right = std::min(frame.width, x + static_cast<int>(text.size()) * kGlyphWidth + 2);
  frames_.Cover(frame, x - 2, y, right - (x - 2), kGlyphHeight);
  for (int gy = 0; gy < kGlyphHeight; ++gy) {
    if (y + gy < 0 || y + gy >= frame.height) continue;
    uint8_t* row = frame.Row(y + gy);
    for (int px = std::max(x - 2, 0); px < right; ++px) {
      const int k = (px - x) / kGlyphWidth;
      const int gx = (px - x) % kGlyphWidth;
      if (px >= x && k < static_cast<int>(text.size()) &&
          (font[static_cast<uint8_t>(text[k])][gy] & (0x80 >> gx)) != 0) {
        frame.Put(row, px, ink);
      } else {
        const Rgb c = frame.format.Unmap(frame.Get(row, px));
        frame.Put(row, px,
                  frame.format.Map({static_cast<uint8_t>(c.r / 5), static_cast<uint8_t>(c.g / 5),
                                    static_cast<uint8_t>(c.b / 5)}));
      }
    }
  }
}

// The rectangle being dragged, the prompt or message, the status line and
// the help.
std::string Window::Overlays(const FrameBuffer& frame) {
  constexpr Rgb kWhite{255, 255, 255};
  constexpr Rgb kYellow{255, 255, 85};
  std::string shown;
  const auto write = [&](int x, int y, const std::string& text, Rgb colour) {
    Text(frame, x, y, text, colour);
    shown += text + '\n';
  };
  if (const auto rect = explorer_.Rectangle()) {
    const uint32_t white = frame.format.Map(kWhite);
    const int x0 = std::clamp(std::min(rect->first.x, rect->second.x), 0, frame.width - 1);
    const int x1 = std::clamp(std::max(rect->first.x, rect->second.x), 0, frame.width - 1);
    const int y0 = std::clamp(std::min(rect->first.y, rect->second.y), 0, frame.height - 1);
    const int y1 = std::clamp(std::max(rect->first.y, rect->second.y), 0, frame.height - 1);
    frames_.Cover(frame, x0, y0, x1 - x0 + 1, 1);
    frames_.Cover(frame, x0, y1, x1 - x0 + 1, 1);
    frames_.Cover(frame, x0, y0, 1, y1 - y0 + 1);
    frames_.Cover(frame, x1, y0, 1, y1 - y0 + 1);
    for (int i = x0; i <= x1; ++i) {
      frame.Put(frame.Row(y0), i, white);
      frame.Put(frame.Row(y1), i, white);
    }
    for (int j = y0; j <= y1; ++j) {
      frame.Put(frame.Row(j), x0, white);
      frame.Put(frame.Row(j), x1, white);
    }
    for (const int k : {x0, y0, x1, y1}) shown += std::to_string(k) + ' ';
  }
  int line = frame.height - kGlyphHeight;
  if (const auto prompt = explorer_.Prompt()) {
    write(4, line, *prompt, kYellow);
    line -= kGlyphHeight;
  } else if (!explorer_.Message().empty()) {
    write(4, line, explorer_.Message(), kYellow);
    line -= kGlyphHeight;
  }
  if (explorer_.StatusShown()) {
    const std::vector<std::string> lines = explorer_.StatusLines((frame.width - 8) / kGlyphWidth);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it, line -= kGlyphHeight) {
      write(4, line, *it, kWhite);
    }
  }
  if (explorer_.HelpShown()) {
    int y = 8;
    for (const std::string& help : Explorer::HelpLines()) {
      write(8, y, help, kWhite);
      y += kGlyphHeight;
    }
  }
  return shown;
}

// Only the rows that changed are sent to the display: a pointer moving over
// a finished picture costs nothing, and a growing picture its new rows.
void Window::Frame() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const FrameBuffer frame = FrameOf(surface);
  // A picture of another size shows once the picture at the window's size
  // follows it.
  if (shown_->Width() == frame.width && shown_->Height() == frame.height) {
    frames_.Compose(frame, *shown_, explorer_.Colors(), explorer_.Threads() + 1,
                    explorer_.Cycling());
  }
  std::string overlays = Overlays(frame);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const std::vector<RowSpan> rows = frames_.Changed(overlays != overlays_);
  if (stale_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!rows.empty()) {
    std::vector<SDL_Rect> rects;
    for (const RowSpan& span : rows) {
      rects.push_back({0, span.first, frame.width, span.end - span.first});
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  stale_ = false;
  overlays_ = std::move(overlays);
}

deep::Position Window::PointerAt() const {
  const View& v = explorer_.CurrentView();
  if (SDL_GetMouseFocus() != window_) return {v.width / 2.0, v.height / 2.0};
  int x = 0, y = 0, ww = 1, wh = 1;
  SDL_GetMouseState(&x, &y);
  SDL_GetWindowSize(window_, &ww, &wh);
  return {double(x * v.width / std::max(ww, 1)), double(y * v.height / std::max(wh, 1))};
}

// z and x held zoom in and out as the middle button does; typed at a
// prompt they are its characters. The key's repeats change nothing.
void Window::Held(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  if ((code != SDLK_z && code != SDLK_x) || key.repeat != 0) return;
  const double now = Seconds(key.timestamp);
  if (key.type == SDL_KEYUP) return explorer_.HoldEnd(now);
  if (!explorer_.Prompt() && (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
    explorer_.HoldStart(PointerAt(), code == SDLK_z, now);
  }
}

void Window::Keyed(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const auto scan = [this](uint8_t s) { explorer_.Key({0, s}); };
  switch (code) {
    case SDLK_LEFT:
      return alt ? scan(kAltLeftScan) : scan(0x4B);
    case SDLK_RIGHT:
      return alt ? scan(kAltRightScan) : scan(0x4D);
    case SDLK_UP:
      return scan(0x48);
    case SDLK_DOWN:
      return scan(0x50);
    case SDLK_HOME:
      return scan(0x47);
    case SDLK_PAGEUP:
      return scan(0x49);
    case SDLK_PAGEDOWN:
      return scan(0x51);
    case SDLK_F1:
      return scan(0x3B);
    case SDLK_F9:
      return scan(0x43);
    case SDLK_F10:
      return scan(0x44);
    case SDLK_BACKSPACE:
      return explorer_.Key({8, 0x0E});
    case SDLK_TAB:
      return explorer_.Key({9, 0x0F});
    case SDLK_F11:
      return ToggleFullScreen();
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return alt ? ToggleFullScreen() : explorer_.Key({13, 0x1C});
    case SDLK_ESCAPE:
      return explorer_.Key({27, 0x01});
    default:
      return;
  }
}

// The desktop's own size: the picture is computed again at the window's new
// size when the window system says it has changed.
void Window::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::Handle(const SDL_Event& event) {
  const auto pointer = [this](PointerAction action, PointerButton button, int x, int y) {
    // Window points to drawable pixels, for HiDPI screens.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    const View& v = explorer_.CurrentView();
    explorer_.Pointer(
        {action, button, x * v.width / std::max(ww, 1), y * v.height / std::max(wh, 1)});
  };
  const auto button = [](const SDL_MouseButtonEvent& b) {
    const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
    if (b.button == SDL_BUTTON_RIGHT || (b.button == SDL_BUTTON_LEFT && shift)) {
      return PointerButton::Right;
    }
    return b.button == SDL_BUTTON_LEFT ? PointerButton::Left : PointerButton::None;
  };
  switch (event.type) {
    case SDL_QUIT:
      status_ = 0;
      return;
    case SDL_KEYDOWN:
      Held(event.key);
      return Keyed(event.key);
    case SDL_KEYUP:
      return Held(event.key);
    case SDL_TEXTINPUT:
      for (const char* c = event.text.text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 128) explorer_.Key({static_cast<uint8_t>(*c), 0});
      }
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_MIDDLE) {
        explorer_.HoldStart(PointerAt(), true, Seconds(event.button.timestamp));
      } else if (button(event.button) != PointerButton::None) {
        pointer(PointerAction::Press, button(event.button), event.button.x, event.button.y);
      }
      return;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_MIDDLE) {
        return explorer_.HoldEnd(Seconds(event.button.timestamp));
      }
      pointer(PointerAction::Release, button(event.button), event.button.x, event.button.y);
      return;
    case SDL_MOUSEMOTION:
      // Every move: n looks from the pointer, and new pictures compute the
      // rows nearest it first.
      if (explorer_.Holding()) explorer_.HoldMove(PointerAt());
      pointer(PointerAction::Move, PointerButton::None, event.motion.x, event.motion.y);
      return;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      const int notches = event.wheel.y;
      if (notches == 0) return;
      int ww = 1, wh = 1;
      SDL_GetWindowSize(window_, &ww, &wh);
      const View& v = explorer_.CurrentView();
      explorer_.Pointer({PointerAction::Wheel, PointerButton::None, x * v.width / std::max(ww, 1),
                         y * v.height / std::max(wh, 1), notches});
      return;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Sized();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) stale_ = true;
      return;
    default:
      if (event.type == events_ + 1) status_ = 128 + event.user.code;
      return;
  }
}

int Window::Run() {
  worker_.emplace(explorer_.Threads(), [this] {
    SDL_Event event{};
    event.type = events_;
    SDL_PushEvent(&event);
  });
  explorer_.SetLargerSaver(
      [this](std::shared_ptr<BackgroundSave> save) { worker_->Save(std::move(save)); });
  explorer_.SetSearcher(
      [this](std::shared_ptr<BackgroundSearch> search) { worker_->Search(std::move(search)); });
  Sized();
  SDL_StartTextInput();
  while (status_ < 0 && !explorer_.Ended()) {
    const uint64_t now = SDL_GetTicks64();
    // A held zoom takes a step a frame, however often the worker wakes the
    // window, so that each view's picture has the frame to grow.
    if (explorer_.Holding() && now >= next_hold_) {
      explorer_.HoldTick(Seconds(SDL_GetTicks()));
      next_hold_ = now + kFrameMs;
    }
    // A search that has ended moves the view before the frame follows it.
    explorer_.CheckSearch();
    Follow();
    worker_->Looked();
    if (shown_->Finished() && !stored_) {
      stored_ = true;
      explorer_.PictureFinished();
    }
    explorer_.CheckSaves();
    explorer_.Tick(static_cast<double>(now) / 1000);
    if (explorer_.Cycling()) {
      explorer_.Cycle(explorer_.CycleSpeed() * static_cast<double>(now - last_cycle_) / 1000);
    }
    last_cycle_ = now;
    Frame();
    // Asleep until something happens, unless a held zoom moves or colours
    // cycle (a frame at the display's rate), a save's progress is shown or
    // a message is to go.
    SDL_Event event;
    const int wait = explorer_.Holding()   ? static_cast<int>(std::max<int64_t>(
                                               int64_t(next_hold_) - int64_t(SDL_GetTicks64()), 1))
                     : explorer_.Cycling() ? kFrameMs
                     : explorer_.Saving() || !explorer_.Message().empty() ? 100
                                                                          : -1;
    const bool got =
        wait < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, wait) != 0;
    if (got) {
      Handle(event);
      while (status_ < 0 && SDL_PollEvent(&event)) Handle(event);
    }
  }
  worker_.reset();
  explorer_.SetLargerSaver(nullptr);
  explorer_.SetSearcher(nullptr);
  return std::max(status_, 0);
}

// SDL's video for the explorer's window, and why not when it cannot start.
std::string StartExplorerVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "Cardioid");
  std::string why_not = StartVideo();
  // X11's own window buffer: a GPU texture framebuffer would hold more
  // copies of the picture. Wayland has no buffer of its own: the window's
  // surface there is a texture or nothing. The hint is read when the first
  // window surface is made.
  if (why_not.empty() && std::string_view(SDL_GetCurrentVideoDriver()) == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  return why_not;
}

int RunWindow(Explorer& explorer, std::string& why_not) {
  // The worker's event and the signals'; the signals blocked before any
  // thread starts.
  const Uint32 events = SDL_RegisterEvents(2);
  EndSignals signals(events + 1);
  why_not = StartExplorerVideo();
  if (!why_not.empty()) return -1;
  int status = -1;
  SDL_Window* window =
      SDL_CreateWindow("Cardioid", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kStartWidth,
                       kStartHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
    why_not = SDL_GetError();
  } else {
    Window shown(window, explorer, events);
    status = shown.Run();
  }
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return status;
}

}  // namespace

}  // namespace cardioid::explore

extern "C" {
extern const cardioid::explore::ExploreWindowModule cardioid_explore_window;
const cardioid::explore::ExploreWindowModule cardioid_explore_window = {
    cardioid::explore::RunWindow};
}
