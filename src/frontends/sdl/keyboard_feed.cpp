#include "frontends/sdl/keyboard_feed.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "frontends/common/cp437.h"
#include "frontends/common/pc_keys.h"

namespace cardioid {

namespace {

constexpr std::array<std::pair<SDL_Keycode, std::string_view>, 25> kNamedKeys = {{
    {SDLK_RETURN, "Enter"},  {SDLK_KP_ENTER, "Enter"},
    {SDLK_ESCAPE, "Esc"},    {SDLK_BACKSPACE, "Backspace"},
    {SDLK_TAB, "Tab"},       {SDLK_UP, "Up"},
    {SDLK_DOWN, "Down"},     {SDLK_LEFT, "Left"},
    {SDLK_RIGHT, "Right"},   {SDLK_HOME, "Home"},
    {SDLK_END, "End"},       {SDLK_PAGEUP, "PgUp"},
    {SDLK_PAGEDOWN, "PgDn"}, {SDLK_INSERT, "Ins"},
    {SDLK_DELETE, "Del"},    {SDLK_F1, "F1"},
    {SDLK_F2, "F2"},         {SDLK_F3, "F3"},
    {SDLK_F4, "F4"},         {SDLK_F5, "F5"},
    {SDLK_F6, "F6"},         {SDLK_F7, "F7"},
    {SDLK_F8, "F8"},         {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},
}};

// The keypad's second meanings, used while Num Lock is off.
constexpr std::array<std::pair<SDL_Scancode, std::string_view>, 10> kKeypad = {{
    {SDL_SCANCODE_KP_8, "Up"},
    {SDL_SCANCODE_KP_2, "Down"},
    {SDL_SCANCODE_KP_4, "Left"},
    {SDL_SCANCODE_KP_6, "Right"},
    {SDL_SCANCODE_KP_7, "Home"},
    {SDL_SCANCODE_KP_1, "End"},
    {SDL_SCANCODE_KP_9, "PgUp"},
    {SDL_SCANCODE_KP_3, "PgDn"},
    {SDL_SCANCODE_KP_0, "Ins"},
    {SDL_SCANCODE_KP_PERIOD, "Del"},
}};

std::optional<KeyPress> NamedKey(const SDL_Keysym& key) {
  if ((key.mod & KMOD_NUM) == 0) {
    for (const auto& [scancode, name] : kKeypad) {
      if (key.scancode == scancode) return KeyForName(name);
    }
  }
  for (const auto& [keycode, name] : kNamedKeys) {
    if (key.sym == keycode) return KeyForName(name);
  }
  return std::nullopt;
}

// The letter of a key, by the layout where it has a Latin letter, else by
// its place on the keyboard.
std::optional<char> Letter(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return static_cast<char>(key.sym);
  if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (key.scancode - SDL_SCANCODE_A));
  }
  return std::nullopt;
}

}  // namespace

bool IsFullScreenKey(const SDL_KeyboardEvent& key) {
  return (key.keysym.mod & KMOD_ALT) != 0 &&
         (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER);
}

void KeyboardFeed::Handle(const SDL_Event& event, Pc& pc) {
  if (event.type == SDL_KEYDOWN) KeyDown(event.key, pc);
  if (event.type == SDL_TEXTINPUT) Text(event.text.text, pc);
}

void KeyboardFeed::KeyDown(const SDL_KeyboardEvent& key, Pc& pc) {
  repeating_ = key.repeat != 0;
  drop_text_ = false;
  if (repeating_ && pc.KeyQueued()) {
    drop_text_ = true;
    return;
  }
  // Left Alt makes a PC's Alt combinations; on many layouts Right Alt is
  // AltGr and types characters. The PC gives no character with Alt, so
  // whatever text the host makes of the combination is dropped.
  if ((key.keysym.mod & KMOD_LALT) != 0) {
    drop_text_ = true;
    const auto letter = Letter(key.keysym);
    if (letter && (key.keysym.mod & KMOD_CTRL) == 0) pc.PushKey({0, LetterScanCode(*letter)});
    return;
  }
  if (const auto named = NamedKey(key.keysym)) pc.PushKey(*named);
}

void KeyboardFeed::Text(const char* utf8, Pc& pc) {
  if (drop_text_ || (repeating_ && pc.KeyQueued())) return;
  const std::string_view text(utf8);
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = NextUtf8(text, pos);
    if (!c) return;
    const auto ch = *c < 128 ? std::optional<uint8_t>(*c) : UnicodeToCp437(*c);
    if (ch && *ch >= 32 && *ch != 127) pc.PushKey(KeyForCharacter(*ch));
  }
}

}  // namespace cardioid
