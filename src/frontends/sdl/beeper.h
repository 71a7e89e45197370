#pragma once

#include <SDL.h>

namespace cardioid {

// The PC speaker's beep, an 800 Hz square wave for a quarter of a second,
// through SDL audio. The device is opened at the first beep and paused when
// it has played out, so a quiet program keeps no audio stream running.
// Without a working audio device the beep is silent.
class Beeper {
 public:
  Beeper() = default;
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;
  ~Beeper();

  void Beep();
  // Pauses the device once the tone has played; called once a frame.
  void Settle();

 private:
  bool Open();

  SDL_AudioDeviceID device_ = 0;
  bool tried_ = false;
  void* alsa_ = nullptr;  // libasound, held while its errors are silenced
};

}  // namespace cardioid
