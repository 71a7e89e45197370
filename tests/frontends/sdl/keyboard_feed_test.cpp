#include "frontends/sdl/keyboard_feed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/null_frontend.h"

namespace cardioid {
namespace {

struct Key {
  int ch;
  int scan;
  bool operator==(const Key&) const = default;
};

void PrintTo(const Key& k, std::ostream* os) {
  *os << "{" << k.ch << ", 0x" << std::hex << k.scan << "}";
}

SDL_Event KeyDown(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE,
                  bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

class KeyboardFeedTest : public ::testing::Test {
 protected:
  std::vector<Key> Feed(const std::vector<SDL_Event>& events) {
    for (const SDL_Event& e : events) feed_.Handle(e, pc_);
    return Taken();
  }
  std::vector<Key> Taken() {
    std::vector<Key> keys;
    while (pc_.KeyQueued()) {
      const KeyPress k = pc_.ReadKey();
      keys.push_back({k.ch, k.scan});
    }
    return keys;
  }

  // A PC whose keyboard is filled by hand.
  testing::NullFrontend frontend_;
  Pc pc_{frontend_};
  KeyboardFeed feed_;
};

TEST_F(KeyboardFeedTest, KeysWithoutTextGiveTheirPcCodes) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    Key key;
  };
  for (const Case& c : {
           Case{SDLK_RETURN, SDL_SCANCODE_RETURN, {13, 0x1C}},
           Case{SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, {13, 0x1C}},
           Case{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, {27, 0x01}},
           Case{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, {8, 0x0E}},
           Case{SDLK_TAB, SDL_SCANCODE_TAB, {9, 0x0F}},
           Case{SDLK_UP, SDL_SCANCODE_UP, {0, 0x48}},
           Case{SDLK_DOWN, SDL_SCANCODE_DOWN, {0, 0x50}},
           Case{SDLK_LEFT, SDL_SCANCODE_LEFT, {0, 0x4B}},
           Case{SDLK_RIGHT, SDL_SCANCODE_RIGHT, {0, 0x4D}},
           Case{SDLK_HOME, SDL_SCANCODE_HOME, {0, 0x47}},
           Case{SDLK_END, SDL_SCANCODE_END, {0, 0x4F}},
           Case{SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, {0, 0x49}},
           Case{SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, {0, 0x51}},
           Case{SDLK_INSERT, SDL_SCANCODE_INSERT, {0, 0x52}},
           Case{SDLK_DELETE, SDL_SCANCODE_DELETE, {0, 0x53}},
           Case{SDLK_F1, SDL_SCANCODE_F1, {0, 0x3B}},
           Case{SDLK_F10, SDL_SCANCODE_F10, {0, 0x44}},
           // The keypad without Num Lock moves the cursor.
           Case{SDLK_KP_8, SDL_SCANCODE_KP_8, {0, 0x48}},
           Case{SDLK_KP_3, SDL_SCANCODE_KP_3, {0, 0x51}},
           Case{SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, {0, 0x53}},
       }) {
    EXPECT_EQ(Feed({KeyDown(c.sym, c.scancode)}), std::vector<Key>{c.key}) << c.sym;
  }
}

TEST_F(KeyboardFeedTest, CharactersComeFromTextWithUsScanCodes) {
  // The key events of character keys give nothing themselves.
  EXPECT_EQ(Feed({KeyDown(SDLK_a, SDL_SCANCODE_A), KeyDown(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM),
                  KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE)}),
            std::vector<Key>{});
  // Characters follow the layout: a German keyboard's Z key sits where a US
  // keyboard has Y; the character decides the scan code.
  EXPECT_EQ(Feed({KeyDown(SDLK_z, SDL_SCANCODE_Y), Text("z")}), (std::vector<Key>{{'z', 0x2C}}));
  EXPECT_EQ(Feed({Text("aA5 {")}),
            (std::vector<Key>{{'a', 0x1E}, {'A', 0x1E}, {'5', 0x06}, {' ', 0x39}, {'{', 0x1A}}));
  // Beyond ASCII: code page 437 where it has the character, else nothing.
  EXPECT_EQ(Feed({Text("\xC3\xA9\xE2\x82\xAC\xC3\x9F")}),  // é € ß
            (std::vector<Key>{{130, 0}, {225, 0}}));
}

TEST_F(KeyboardFeedTest, LeftAltWithALetterIsAltLetterAndItsTextIsDropped) {
  EXPECT_EQ(Feed({KeyDown(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), Text("x"),
                  KeyDown(SDLK_y, SDL_SCANCODE_Y), Text("y")}),
            (std::vector<Key>{{0, 0x2D}, {'y', 0x15}}));
  // A layout without Latin letters: the key's place decides.
  EXPECT_EQ(Feed({KeyDown(0x0444, SDL_SCANCODE_A, KMOD_LALT), Text("\xD1\x84")}),
            (std::vector<Key>{{0, 0x1E}}));
  // Alt with other keys gives nothing, and Alt+Enter belongs to the window.
  EXPECT_EQ(Feed({KeyDown(SDLK_1, SDL_SCANCODE_1, KMOD_LALT), Text("1")}), std::vector<Key>{});
  EXPECT_TRUE(IsFullScreenKey(KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT).key));
  EXPECT_TRUE(IsFullScreenKey(KeyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT).key));
  EXPECT_FALSE(IsFullScreenKey(KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN).key));
  // Right Alt is AltGr on many layouts: it types characters.
  EXPECT_EQ(Feed({KeyDown(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), Text("@")}),
            (std::vector<Key>{{'@', 0x03}}));
}

TEST_F(KeyboardFeedTest, RepeatsWaitUntilTheProgramHasTakenTheLastKey) {
  const std::vector<SDL_Event> held = {KeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT),
                                       KeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, true),
                                       KeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, true)};
  EXPECT_EQ(Feed(held), (std::vector<Key>{{0, 0x4D}}));
  // Taken one at a time, every repeat arrives.
  for (const SDL_Event& e : held) EXPECT_EQ(Feed({e}), (std::vector<Key>{{0, 0x4D}}));
  // A repeated character likewise, and new presses always arrive.
  EXPECT_EQ(
      Feed({KeyDown(SDLK_a, SDL_SCANCODE_A), Text("a"), KeyDown(SDLK_a, SDL_SCANCODE_A, 0, true),
            Text("a"), KeyDown(SDLK_b, SDL_SCANCODE_B), Text("b")}),
      (std::vector<Key>{{'a', 0x1E}, {'b', 0x30}}));
}

}  // namespace
}  // namespace cardioid
