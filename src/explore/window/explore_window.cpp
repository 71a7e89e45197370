// The explorer's window: SDL events become the explorer's keys and pointer
// events; the explorer's worker computes the current picture, which is shown as
// it grows over the last picture moved and scaled to where the new view
// puts it.
#include "explore/explore_window.h"

#include <SDL.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "deep/mp_real.h"
#include "deep/workers.h"
#include "explore/worker.h"
#include "frontends/common/font.h"
#include "platform/palette.h"

namespace cardioid::explore {

namespace {

constexpr int kStartWidth = 1280;
constexpr int kStartHeight = 720;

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

uint32_t Argb(Rgb c) {
  return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// Where the picture of `from` lies in the window of `to`: scale and offset
// of its pixels.
struct Placement {
  double scale = 1, x = 0, y = 0;
};
Placement PlacementOf(const View& from, const View& to) {
  deep::MpReal a(256), b(256), t(256);
  const auto value = [&](const std::string& text) {
    deep::SetDecimal(t.get(), text);
    return mpfr_get_d(t.get(), MPFR_RNDN);
  };
  deep::SetDecimal(a.get(), from.region.exact.height);
  deep::SetDecimal(b.get(), to.region.exact.height);
  mpfr_div(t.get(), a.get(), b.get(), MPFR_RNDN);
  Placement p;
  p.scale = mpfr_get_d(t.get(), MPFR_RNDN) * to.height / from.height;
  const double s_to = value(to.region.exact.height) / to.height;
  deep::SetDecimal(a.get(), from.region.exact.cx);
  deep::SetDecimal(b.get(), to.region.exact.cx);
  mpfr_sub(t.get(), a.get(), b.get(), MPFR_RNDN);
  const double dx = mpfr_get_d(t.get(), MPFR_RNDN) / s_to;
  deep::SetDecimal(a.get(), from.region.exact.cy);
  deep::SetDecimal(b.get(), to.region.exact.cy);
  mpfr_sub(t.get(), a.get(), b.get(), MPFR_RNDN);
  const double dy = -mpfr_get_d(t.get(), MPFR_RNDN) / s_to;
  p.x = to.width / 2.0 + dx - from.width / 2.0 * p.scale;
  p.y = to.height / 2.0 + dy - from.height / 2.0 * p.scale;
  return p;
}

class Window {
 public:
  Window(SDL_Window* window, SDL_Renderer* renderer, Explorer& explorer, Uint32 events)
      : window_(window), renderer_(renderer), explorer_(explorer), events_(events) {}
  ~Window() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (backdrop_) SDL_DestroyTexture(backdrop_);
    if (composed_) SDL_DestroyTexture(composed_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int Run();

 private:
  void Sized();
  void Follow();
  void Paint();
  void Draw();
  void Text(int x, int y, const std::string& text, uint32_t colour);
  void Handle(const SDL_Event& event);
  void Keyed(const SDL_KeyboardEvent& key);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  Explorer& explorer_;
  Uint32 events_;  // the worker's; the signals' the next
  std::optional<Worker> worker_;
  std::shared_ptr<Picture> shown_;
  bool stored_ = false;
  SDL_Texture* texture_ = nullptr;   // the current picture as far as it is done
  SDL_Texture* backdrop_ = nullptr;  // what was shown before, of backdrop_view_
  SDL_Texture* composed_ = nullptr;
  View backdrop_view_;
  bool has_backdrop_ = false;
  int status_ = -1;
  uint64_t last_cycle_ = 0;
};

void Window::Sized() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (texture_ && w == explorer_.CurrentView().width && h == explorer_.CurrentView().height) {
    return;
  }
  explorer_.Resize(w, h);
  for (SDL_Texture** t : {&texture_, &composed_}) {
    if (*t) SDL_DestroyTexture(*t);
  }
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  composed_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
}

// A new picture: what is shown now becomes the backdrop it grows over.
void Window::Follow() {
  const std::shared_ptr<Picture> current = explorer_.CurrentPicture();
  if (current == shown_) return;
  if (shown_ && texture_ && composed_) {
    SDL_SetRenderTarget(renderer_, composed_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    Draw();
    SDL_SetRenderTarget(renderer_, nullptr);
    std::swap(backdrop_, composed_);
    if (!composed_) {
      composed_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    explorer_.CurrentView().width, explorer_.CurrentView().height);
    }
    backdrop_view_ = shown_->ViewNow();
    has_backdrop_ = backdrop_view_.width == current->Width();
  }
  shown_ = current;
  stored_ = current->Finished();
  worker_->Start(current, explorer_.PreviousPicture());
}

// The current picture's pixels that are done: full rows, and coarse pixels
// as blocks where their rows are not full yet; the rest clear.
void Window::Paint() {
  const Picture& p = *shown_;
  const RowColors colors(explorer_.Colors(), p.Iterations(), p.Pc());
  const int w = p.Width();
  // Straight into the texture's own memory: a second copy of a 3840 x 2160
  // picture would cost 33 MB.
  void* memory = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &memory, &pitch) != 0) return;
  deep::RunTasks(
      p.Height(), explorer_.Threads() + 1,
      [&](int j) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) +
                                                static_cast<std::ptrdiff_t>(j) * pitch);
        std::vector<uint8_t> line;
        const int top = j - j % kCoarse;
        if (p.RowLevel(j) == Picture::kFull) {
          colors.Color(p.Row(j), line);
        } else if (p.RowLevel(top) >= Picture::kCoarseDone) {
          std::vector<deep::PixelCount> blocks(w);
          for (int i = 0; i < w; ++i) blocks[i] = p.At(i - i % kCoarse, top);
          colors.Color(blocks, line);
        } else {
          std::fill(out, out + w, 0u);
          return;
        }
        const bool rgb = colors.Pixels() == PngPixels::Rgb;
        for (int i = 0; i < w; ++i) {
          out[i] = rgb ? Argb({line[3 * i], line[3 * i + 1], line[3 * i + 2]})
                       : Argb(kPcPalette[line[i]]);
        }
      },
      [](int) {});
  SDL_UnlockTexture(texture_);
}

void Window::Draw() {
  if (has_backdrop_ && backdrop_) {
    const Placement p = PlacementOf(backdrop_view_, explorer_.CurrentView());
    const SDL_FRect to{static_cast<float>(p.x), static_cast<float>(p.y),
                       static_cast<float>(backdrop_view_.width * p.scale),
                       static_cast<float>(backdrop_view_.height * p.scale)};
    SDL_RenderCopyF(renderer_, backdrop_, nullptr, &to);
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

void Window::Text(int x, int y, const std::string& text, uint32_t colour) {
  const Font& font = ConsoleFont();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 200);
  const SDL_Rect back{x - 2, y, static_cast<int>(text.size()) * kGlyphWidth + 4, kGlyphHeight};
  SDL_RenderFillRect(renderer_, &back);
  SDL_SetRenderDrawColor(renderer_, colour >> 16 & 255, colour >> 8 & 255, colour & 255, 255);
  std::vector<SDL_Point> points;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto& glyph = font[static_cast<uint8_t>(text[k])];
    for (int gy = 0; gy < kGlyphHeight; ++gy) {
      for (int gx = 0; gx < kGlyphWidth; ++gx) {
        if (glyph[gy] & (0x80 >> gx)) {
          points.push_back({x + static_cast<int>(k) * kGlyphWidth + gx, y + gy});
        }
      }
    }
  }
  SDL_RenderDrawPoints(renderer_, points.data(), static_cast<int>(points.size()));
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
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return explorer_.Key({13, 0x1C});
    case SDLK_ESCAPE:
      return explorer_.Key({27, 0x01});
    default:
      return;
  }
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
      return Keyed(event.key);
    case SDL_TEXTINPUT:
      for (const char* c = event.text.text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 128) explorer_.Key({static_cast<uint8_t>(*c), 0});
      }
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (button(event.button) != PointerButton::None) {
        pointer(PointerAction::Press, button(event.button), event.button.x, event.button.y);
      }
      return;
    case SDL_MOUSEBUTTONUP:
      pointer(PointerAction::Release, button(event.button), event.button.x, event.button.y);
      return;
    case SDL_MOUSEMOTION:
      if (event.motion.state != 0) {
        pointer(PointerAction::Move, PointerButton::None, event.motion.x, event.motion.y);
      }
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
  Sized();
  SDL_StartTextInput();
  while (status_ < 0 && !explorer_.Ended()) {
    Follow();
    worker_->Looked();
    if (shown_->Finished() && !stored_) {
      stored_ = true;
      explorer_.PictureFinished();
    }
    explorer_.CheckSaves();
    const uint64_t now = SDL_GetTicks64();
    if (explorer_.Cycling()) {
      explorer_.Cycle(explorer_.CycleSpeed() * static_cast<double>(now - last_cycle_) / 1000);
    }
    last_cycle_ = now;
    Paint();
    if (shown_->Finished()) has_backdrop_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    Draw();
    const View& view = explorer_.CurrentView();
    if (const auto rect = explorer_.Rectangle()) {
      SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
      const SDL_Rect r{
          std::min(rect->first.x, rect->second.x), std::min(rect->first.y, rect->second.y),
          std::abs(rect->second.x - rect->first.x), std::abs(rect->second.y - rect->first.y)};
      SDL_RenderDrawRect(renderer_, &r);
    }
    int line = view.height - kGlyphHeight;
    if (const auto prompt = explorer_.Prompt()) {
      Text(4, line, *prompt, 0xFFFF55);
      line -= kGlyphHeight;
    } else if (!explorer_.Message().empty()) {
      Text(4, line, explorer_.Message(), 0xFFFF55);
      line -= kGlyphHeight;
    }
    if (explorer_.StatusShown()) Text(4, line, explorer_.StatusText(), 0xFFFFFF);
    if (explorer_.HelpShown()) {
      int y = 8;
      for (const std::string& help : Explorer::HelpLines()) {
        Text(8, y, help, 0xFFFFFF);
        y += kGlyphHeight;
      }
    }
    SDL_RenderPresent(renderer_);
    // Asleep until something happens, unless colours cycle or a save's
    // progress is shown.
    SDL_Event event;
    const int wait = explorer_.Cycling() ? 16 : explorer_.Saving() ? 100 : -1;
    const bool got =
        wait < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, wait) != 0;
    if (got) {
      Handle(event);
      while (status_ < 0 && SDL_PollEvent(&event)) Handle(event);
    }
  }
  worker_.reset();
  explorer_.SetLargerSaver(nullptr);
  return std::max(status_, 0);
}

// Starts SDL's video with the user's driver, else on X11 or Wayland where
// one is named; the reason when none starts.
std::string StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "Cardioid");
  if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen != nullptr && *chosen != 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return "";
    return std::string("SDL_VIDEODRIVER=") + chosen + ": " + SDL_GetError();
  }
  for (const auto& [driver, variable] :
       {std::pair{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}}) {
    const char* display = std::getenv(variable);
    if (display == nullptr || *display == 0) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return "";
  }
  return "no display (DISPLAY and WAYLAND_DISPLAY are not set or cannot be reached)";
}

int RunWindow(Explorer& explorer, std::string& why_not) {
  // The worker's event and the signals'; the signals blocked before any
  // thread starts.
  const Uint32 events = SDL_RegisterEvents(2);
  EndSignals signals(events + 1);
  why_not = StartVideo();
  if (!why_not.empty()) return -1;
  int status = -1;
  SDL_Window* window =
      SDL_CreateWindow("Cardioid", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kStartWidth,
                       kStartHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE) : nullptr;
  if (renderer == nullptr) {
    why_not = SDL_GetError();
  } else {
    Window shown(window, renderer, explorer, events);
    status = shown.Run();
  }
  if (renderer) SDL_DestroyRenderer(renderer);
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
