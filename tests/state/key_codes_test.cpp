/*
 * Checks how a key press becomes one signed number: a key with a character gives its code, and a
 * key whose character is 0 gives its scan code negated. Script keys go through a Machine, while
 * the queue test pushes character and scan code pairs straight into a Pc. ReadKeyCode and PollKey
 * take keys from the same queue in order, and KeyWaiting looks without taking.
 */
#include "state/key_codes.h"

#include <gtest/gtest.h>

#include "support/machine.h"
#include "support/null_frontend.h"

namespace cardioid {
namespace {

TEST(ReadKeyCode, CharacterCodeOrMinusScanCode) {
  struct Case {
    const char* script;
    int16_t code;
  };
  // The character decides: {key 224 72} gives 224, although scan code 72 with character 0 is Up
  // and gives -72. {key 0 0} gives 0, as minus zero is zero.
  for (const Case& c : {
           Case{"{Enter}", 13},
           Case{"{Esc}", 27},
           Case{"{Backspace}", 8},
           Case{"{Tab}", 9},
           Case{"a", 97},
           Case{"A", 65},
           Case{"5", 53},
           Case{"{F1}", -59},
           Case{"{F2}", -60},
           Case{"{F3}", -61},
           Case{"{F4}", -62},
           Case{"{F5}", -63},
           Case{"{F6}", -64},
           Case{"{F7}", -65},
           Case{"{F8}", -66},
           Case{"{F9}", -67},
           Case{"{F10}", -68},
           Case{"{Up}", -72},
           Case{"{Left}", -75},
           Case{"{Right}", -77},
           Case{"{Down}", -80},
           Case{"{Home}", -71},
           Case{"{PgUp}", -73},
           Case{"{End}", -79},
           Case{"{PgDn}", -81},
           Case{"{Ins}", -82},
           Case{"{Del}", -83},
           Case{"{Alt+A}", -30},
           Case{"{Alt+M}", -50},
           Case{"{Alt+X}", -45},
           Case{"{Alt+Z}", -44},
           Case{"{key 0 255}", -255},
           Case{"{key 0 0}", 0},
           Case{"{key 255 0}", 255},
           Case{"{key 224 72}", 224},
       }) {
    testing::Machine m(c.script);
    EXPECT_EQ(ReadKeyCode(m.pc), c.code) << c.script;
  }
}

TEST(ReadKeyCode, SharesOneQueueWithKeyWaitingAndPollKey) {
  testing::NullFrontend frontend;
  Pc pc(frontend);
  // 0x4D is 77 and 0x4B is 75, hence the codes -77 and -75 below.
  pc.PushKey({0, 0x4D});  // Right
  pc.PushKey({0, 0x4B});  // Left
  pc.PushKey({'x', 0x2D});
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_EQ(ReadKeyCode(pc), -77);  // waiting already: no idle wait
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_EQ(ReadKeyCode(pc), -75);
  // PollKey returns the key as text, not as a number, and removes it, which leaves the queue
  // empty.
  EXPECT_EQ(pc.PollKey(), "x");
  EXPECT_FALSE(pc.KeyWaiting());
}

}  // namespace
}  // namespace cardioid
