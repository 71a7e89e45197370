#pragma once

#include <SDL.h>

#include "platform/pc.h"

namespace cardioid {

// Turns the window's key and text events into the key presses of a PC
// keyboard. Printable characters come from text events, so they follow the
// user's keyboard layout; they get the scan code a US PC keyboard gives them,
// as in a key script. Keys without a character of their own come from key
// events. An auto-repeated key is dropped while the program has not taken the
// previous key yet, so a held key never runs ahead of the program.
class KeyboardFeed {
 public:
  void Handle(const SDL_Event& event, Pc& pc);

 private:
  void KeyDown(const SDL_KeyboardEvent& key, Pc& pc);
  void Text(const char* utf8, Pc& pc);

  bool drop_text_ = false;  // the last key down has been dealt with in full
  bool repeating_ = false;  // the last key down is an auto-repeat
};

// Alt+Enter: the window's own key for full screen, never passed on.
bool IsFullScreenKey(const SDL_KeyboardEvent& key);

}  // namespace cardioid
