#include "frontends/sdl/beeper.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace cardioid {

namespace {
constexpr int kRate = 44100;
constexpr int kToneHz = 800;
constexpr int kToneMs = 250;
// Silence after the tone, so that pausing the device never cuts the tone.
constexpr int kTailMs = 50;
constexpr int16_t kAmplitude = 6000;

// libasound's error handler type, whose default prints every failed look
// for a sound card to standard error.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// When SDL plays through ALSA it has loaded libasound: its errors (no sound
// card on this machine, say) are SDL's to report, not lines on the user's
// terminal. The handle keeps the library, and so the handler, in place.
void* QuietAlsa() {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver == nullptr || std::strcmp(driver, "alsa") != 0) return nullptr;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (alsa == nullptr) return nullptr;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&IgnoreAlsaError);
  }
  return alsa;
}
}  // namespace

Beeper::~Beeper() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (alsa_ != nullptr) dlclose(alsa_);
}

bool Beeper::Open() {
  if (tried_) return device_ != 0;
  tried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  alsa_ = QuietAlsa();
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  // SDL converts to whatever the device plays, so the tone is made for `want`.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return device_ != 0;
}

void Beeper::Beep() {
  if (!Open()) return;
  constexpr int kTone = kRate * kToneMs / 1000;
  std::vector<int16_t> samples(kTone + kRate * kTailMs / 1000, 0);
  for (int i = 0; i < kTone; ++i) {
    // Whole half-periods of the square wave, high first.
    samples[i] = (i * 2 * kToneHz / kRate) % 2 == 0 ? kAmplitude : -kAmplitude;
  }
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof samples[0]));
  SDL_PauseAudioDevice(device_, 0);
}

void Beeper::Settle() {
  if (device_ != 0 && SDL_GetQueuedAudioSize(device_) == 0) SDL_PauseAudioDevice(device_, 1);
}

}  // namespace cardioid
