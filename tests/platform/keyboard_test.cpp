/*
 * Runs a Pc with a scripted frontend in place of a real keyboard and screen, and checks its input
 * queue, line entry and pixels. A test fills either the Pc's own queue with PushKey and PushMouse,
 * or the frontend's list, which Idle feeds into that queue one key per call. The idle count
 * therefore tells whether an operation ran out of input.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/pc.h"

namespace cardioid {
namespace {

// Types one queued key at each idle point and counts looks.
class TypingFrontend : public Frontend {
 public:
  std::deque<KeyPress> keys;
  int idles = 0;
  int looks = 0;
  void Idle(Pc& pc) override {
    ++idles;
    // The assertion returns from Idle when the list is empty, so front() is never called on an
    // empty deque.
    ASSERT_FALSE(keys.empty()) << "program waited with nothing left to type";
    pc.PushKey(keys.front());
    keys.pop_front();
  }
  void Look(Pc&) override { ++looks; }
  void Beep(Pc&) override {}
};

constexpr uint8_t kEscKey = 27;

void Type(TypingFrontend& f, const std::string& text) {
  for (const char c : text) f.keys.push_back({static_cast<uint8_t>(c), 0});
}

TEST(Keyboard, PollKeyAndKeyWaitingNeverTakeOrBlock) {
  TypingFrontend f;
  Pc pc(f);
  EXPECT_FALSE(pc.KeyWaiting());
  // A KeyWaiting that finds nothing calls Look, not Idle, so asking does not cause a key to be
  // typed.
  EXPECT_EQ(f.looks, 1);
  pc.PushKey({'a', 0x1E});
  pc.PushKey({0, 0x44});
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_EQ(pc.PollKey(), "a");
  // A key with character 0 polls as two bytes, 0 and its scan code; the length is given because a
  // C string would end at the first byte.
  EXPECT_EQ(pc.PollKey(), std::string("\0\x44", 2));
  EXPECT_EQ(f.idles, 0);
  f.keys.push_back({'z', 0});
  EXPECT_EQ(pc.PollKey(), "");  // empty poll is an idle point
  EXPECT_EQ(f.idles, 1);
  EXPECT_EQ(pc.ReadKey().ch, 'z');
}

TEST(Keyboard, WaitForKeyLeavesTheKeyWaiting) {
  TypingFrontend f;
  Pc pc(f);
  f.keys.push_back({'g', 0});
  pc.WaitForKey();
  EXPECT_TRUE(pc.KeyQueued());
  EXPECT_EQ(pc.PollKey(), "g");
}

// Mouse events share the queue with the keys, in order, but only PollMouse
// takes them: a key operation drops those ahead of the next key, a mode
// switch all of them, and a position off the screen shown is never queued.
TEST(Mouse, SharesTheQueueButKeyOperationsNeverSeeIt) {
  const MouseEvent click{MouseAction::Press, MouseButton::Left, 3, 4};
  const MouseEvent wheel{MouseAction::WheelUp};
  TypingFrontend f;
  Pc pc(f);
  pc.PushMouse(click);
  pc.PushKey({'a', 0x1E});
  pc.PushMouse(wheel);
  EXPECT_TRUE(pc.KeyQueued());
  EXPECT_EQ(pc.PollMouse(), click);
  EXPECT_EQ(pc.PollMouse(), std::nullopt);  // a key is at the head
  EXPECT_EQ(pc.PollKey(), "a");
  EXPECT_FALSE(pc.KeyQueued());
  EXPECT_TRUE(pc.InputQueued());
  pc.WaitForInput();  // the wheel is there: no idle point
  EXPECT_EQ(f.idles, 0);
  EXPECT_FALSE(pc.KeyWaiting());  // and now dropped
  EXPECT_FALSE(pc.InputQueued());

  for (int i = 0; i < 3; ++i) pc.PushMouse(click);
  f.keys.push_back({'b', 0});
  // ReadKey drops the three clicks, finds the queue empty and idles once to get b.
  EXPECT_EQ(pc.ReadKey().ch, 'b');
  EXPECT_EQ(f.idles, 1);
  pc.PushMouse(click);
  f.keys.push_back({'d', 0});
  EXPECT_EQ(pc.PollKey(), "");  // the click dropped, the queue empty: an idle point
  EXPECT_EQ(f.idles, 2);
  EXPECT_EQ(pc.PollKey(), "d");

  pc.PushMouse(click);
  pc.PushKey({'c', 0});
  pc.PushMouse(wheel);
  pc.ScreenMode(kModeEga);
  EXPECT_EQ(pc.PollMouse(), std::nullopt);
  EXPECT_EQ(pc.PollKey(), "c");
  EXPECT_FALSE(pc.InputQueued());

  struct Case {
    int16_t x, y;
    bool text, graphics;
  };
  // Text mode counts cells from 1, so 80,25 is the last one and 0,0 is outside; graphics counts
  // pixels from 0, so 639,199 is the last one and 640,0 is outside.
  for (const Case& c :
       {Case{0, 0, false, true}, Case{1, 1, true, true}, Case{80, 25, true, true},
        Case{81, 25, false, true}, Case{80, 26, false, true}, Case{639, 199, false, true},
        Case{640, 0, false, false}, Case{0, 200, false, false}, Case{-1, 5, false, false}}) {
    for (const int mode : {kModeText, kModeEga}) {
      pc.ScreenMode(mode);
      pc.PushMouse({MouseAction::Drag, MouseButton::Left, c.x, c.y});
      EXPECT_EQ(pc.PollMouse().has_value(), mode == kModeText ? c.text : c.graphics)
          << c.x << "," << c.y << " mode " << mode;
    }
  }
  pc.TextMode();
  pc.PushMouse({MouseAction::WheelDown});
  EXPECT_TRUE(pc.PollMouse().has_value());
}

TEST(LineEntry, EchoesEditsAndReturnsTheLine) {
  struct Case {
    std::string typed;
    std::string line;
  };
  // In turn: plain typing, x taken back by backspace, Esc discarding junk, and backspaces on an
  // empty line plus control byte 1 having no effect.
  for (const Case& c : {Case{"abc\r", "abc"}, Case{"abx\bc\r", "abc"},
                        Case{"junk\x1b"
                             "ok\r",
                             "ok"},
                        Case{"\b\bab\x01\r", "ab"}}) {
    TypingFrontend f;
    Pc pc(f);
    Type(f, c.typed);
    pc.text.Locate(10, 5);
    EXPECT_EQ(pc.LineEntry("Name: ", false, false), c.line) << c.typed;
    std::string shown;
    // The prompt's six characters fill columns 5 to 10, so the entry starts at 11; blanks up to
    // column 16 show that erased characters left the screen too.
    for (int col = 11; col < 11 + 6; ++col) shown += static_cast<char>(pc.text.At(10, col).ch);
    EXPECT_EQ(shown, c.line + std::string(6 - c.line.size(), ' '));
    EXPECT_EQ(pc.text.Row(), 10);
    EXPECT_EQ(pc.text.Col(), 11 + static_cast<int>(c.line.size()));
  }
}

TEST(LineEntry, LeftArrowErasesQuestionMarkAndLineEnd) {
  TypingFrontend f;
  Pc pc(f);
  Type(f, "12");
  // Character 0 with scan code 0x4B is the left arrow: it removes the 2, so the 3 lands in column
  // 4.
  f.keys.push_back({0, 0x4B});
  Type(f, "3\r");
  pc.text.Locate(21, 1);
  EXPECT_EQ(pc.LineEntry("", true, true), "13");
  EXPECT_EQ(pc.text.At(21, 1).ch, '?');
  EXPECT_EQ(pc.text.At(21, 3).ch, '1');
  EXPECT_EQ(pc.text.At(21, 4).ch, '3');
  EXPECT_EQ(pc.text.Row(), 22);
  EXPECT_EQ(pc.text.Col(), 1);
}

TEST(LineEntry, HoldsAtMost255CharactersAndWrapsOnScreen) {
  TypingFrontend f;
  Pc pc(f);
  Type(f, std::string(300, 'x') + "\b\r");
  pc.text.Locate(1, 1);
  // Of 300 typed, 255 are kept and the backspace takes one. 254 is 3 * 80 + 14, so the cursor ends
  // in row 4, column 15.
  EXPECT_EQ(pc.LineEntry("", false, false), std::string(254, 'x'));
  EXPECT_EQ(pc.text.Row(), 4);
  EXPECT_EQ(pc.text.Col(), 15);
  EXPECT_EQ(pc.text.At(4, 14).ch, 'x');
  EXPECT_EQ(pc.text.At(4, 15).ch, ' ');
}

// Echo past the last cell scrolls the screen up; erasing follows the typed
// characters back onto the row they were scrolled to.
TEST(LineEntry, EchoScrollsAtTheBottomAndEscErasesAcrossTheRows) {
  TypingFrontend f;
  Pc pc(f);
  pc.text.Locate(25, 75);
  Type(f, "abcdefghij");
  f.keys.push_back({kEscKey, 0x01});
  Type(f, "z\r");
  pc.text.Locate(25, 75);
  EXPECT_EQ(pc.LineEntry("", false, false), "z");
  // a to f filled columns 75 to 80 of row 25, then g scrolled them up to row 24 and g to j took
  // columns 1 to 4. Esc erased all ten, so z starts again at 24,75.
  EXPECT_EQ(pc.text.At(24, 75).ch, 'z');
  for (int col = 76; col <= 80; ++col) EXPECT_EQ(pc.text.At(24, col).ch, ' ') << col;
  for (int col = 1; col <= 4; ++col) EXPECT_EQ(pc.text.At(25, col).ch, ' ') << col;
  EXPECT_EQ(pc.text.Row(), 24);
  EXPECT_EQ(pc.text.Col(), 76);
}

TEST(Video, ModesPixelsAndExclusiveOr) {
  TypingFrontend f;
  Pc pc(f);
  pc.Pset(0, 0, 5);  // text mode: nothing
  pc.ScreenMode(kModeEga);
  pc.Pset(0, 0, 12);
  pc.Pset(640, 0, 1);
  pc.Pset(-1, 0, 1);
  pc.Pset(0, 200, 1);
  EXPECT_EQ(pc.video.Pixel(0, 0), 12);
  // Function 0x0C writes a pixel in the colour of the low byte, and bit 7 of that byte asks for
  // exclusive or: 12 ^ 15 is 3, and a second pass gives 12 again.
  pc.Int10(0x0C8F, 0, 0, 0);  // XOR 15
  EXPECT_EQ(pc.video.Pixel(0, 0), 3);
  pc.Int10(0x0C8F, 0, 0, 0);
  EXPECT_EQ(pc.video.Pixel(0, 0), 12);
  pc.ScreenMode(kModeCga);
  EXPECT_EQ(pc.video.Pixel(0, 0), 0);  // a mode switch clears
  pc.Pset(1, 1, 3);
  EXPECT_EQ(pc.video.Pixel(1, 1), 1);  // lowest bit only
  pc.Int10(0x0C8F, 0, 1, 1);
  EXPECT_EQ(pc.video.Pixel(1, 1), 0);  // inverted
  pc.Int10(0x0010, 0, 0, 0);
  EXPECT_EQ(pc.video.Mode(), kModeBios16);
  pc.Int10(0x0C0E, 0, 639, 199);
  pc.Int10(0x0C0E, 0, 640, 199);
  EXPECT_EQ(pc.video.Pixel(639, 199), 14);
  pc.TextMode();
  EXPECT_FALSE(pc.video.Graphics());
  pc.Beep();
  EXPECT_EQ(pc.Beeps(), 1);
}

}  // namespace
}  // namespace cardioid
