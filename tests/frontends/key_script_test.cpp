/*
 * Checks the key-script language from its text to its effect. ParseKeyScript turns a script into
 * items or throws ScriptError; a HeadlessFrontend then plays those items to a Pc, whose ReadKey
 * and KeyWaiting are the two ways a program meets them. ReadKey is an idle point and receives the
 * next key at once, whereas KeyWaiting is a look made while working and is subject to {busy N}.
 * Two tests go through a whole Session instead, to check exit statuses and files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "frontends/headless/headless_frontend.h"
#include "platform/program_exit.h"
#include "support/session.h"

namespace cardioid {
namespace {

// A key without a character of its own, such as an arrow or a function key, has ch 0 and is told
// apart by scan alone.
struct Key {
  uint8_t ch;
  uint8_t scan;
};

// The key presses a script puts in the keyboard queue, in order.
std::vector<Key> Typed(const std::string& script) {
  HeadlessFrontend frontend(ParseKeyScript(script));
  Pc pc(frontend);
  std::vector<Key> keys;
  try {
    // The loop has no end of its own: reading past the last key of the script throws ProgramExit
    // with status 0, and the keys gathered so far are the result.
    for (;;) {
      const KeyPress k = pc.ReadKey();
      keys.push_back({k.ch, k.scan});
    }
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  return keys;
}

TEST(KeyScript, EveryKeyNameHasItsPcCodes) {
  struct Case {
    const char* script;
    Key key;
  };
  // Upper and lower case share a scan code, and Alt keeps the scan code but clears the character.
  // "{{" stands for one brace, while a lone "}" needs no doubling. The two UTF-8 bytes of "é"
  // become the single CP437 character 130, with scan code 0.
  for (const Case& c : {
           Case{"{Enter}", {13, 0x1C}},
           Case{"{Esc}", {27, 0x01}},
           Case{"{Backspace}", {8, 0x0E}},
           Case{"{Tab}", {9, 0x0F}},
           Case{"{Up}", {0, 0x48}},
           Case{"{Down}", {0, 0x50}},
           Case{"{Left}", {0, 0x4B}},
           Case{"{Right}", {0, 0x4D}},
           Case{"{Home}", {0, 0x47}},
           Case{"{End}", {0, 0x4F}},
           Case{"{PgUp}", {0, 0x49}},
           Case{"{PgDn}", {0, 0x51}},
           Case{"{Ins}", {0, 0x52}},
           Case{"{Del}", {0, 0x53}},
           Case{"{F1}", {0, 0x3B}},
           Case{"{F5}", {0, 0x3F}},
           Case{"{F6}", {0, 0x40}},
           Case{"{F9}", {0, 0x43}},
           Case{"{F10}", {0, 0x44}},
           Case{"{Alt+A}", {0, 0x1E}},
           Case{"{Alt+X}", {0, 0x2D}},
           Case{"{Alt+Z}", {0, 0x2C}},
           Case{"{key 200 7}", {200, 7}},
           Case{"{{", {'{', 0x1A}},
           Case{"a", {'a', 0x1E}},
           Case{"A", {'A', 0x1E}},
           Case{"5", {'5', 0x06}},
           Case{" ", {' ', 0x39}},
           Case{"}", {'}', 0x1B}},
           Case{"?", {'?', 0x35}},
           Case{"é", {130, 0}},
       }) {
    const auto keys = Typed(c.script);
    ASSERT_EQ(keys.size(), 1u) << c.script;
    EXPECT_EQ(keys[0].ch, c.key.ch) << c.script;
    EXPECT_EQ(keys[0].scan, c.key.scan) << c.script;
  }
  // The five presses are a, b, F10, an opening brace and c.
  EXPECT_EQ(Typed("ab{F10}{{c").size(), 5u);
}

// Names are case-sensitive, so {enter} is refused although {Enter} is a key. The other scripts
// lack an argument or a closing brace, name no known key, or give a number that is malformed or
// does not fit a byte.
TEST(KeyScript, MalformedScriptsAreRefusedNamingTheItem) {
  for (const char* bad : {"{F11}", "{busy x}", "{busy}", "ab{Enter", "{key 1}", "{key 256 0}",
                          "{screen}", "{}", "{enter}", "{Alt+1}"}) {
    try {
      ParseKeyScript(bad);
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find('{'), std::string::npos) << e.what();
    }
  }
}

TEST(KeyScript, MouseItemsAreTheButtonsPressesMovesAndReleases) {
  using enum MouseAction;
  constexpr MouseButton kLeft = MouseButton::Left;
  constexpr MouseButton kRight = MouseButton::Right;
  struct Case {
    const char* script;
    std::vector<MouseEvent> events;
  };
  // A click is a press and a release at one point. A drag presses at its first point, then moves
  // to and releases at its second.
  for (const Case& c : {
           Case{"{click 100 50}", {{Press, kLeft, 100, 50}, {Release, kLeft, 100, 50}}},
           Case{"{rclick 639 199}", {{Press, kRight, 639, 199}, {Release, kRight, 639, 199}}},
           Case{"{press 0 0}", {{Press, kLeft, 0, 0}}},
           Case{"{release 80 25}", {{Release, kLeft, 80, 25}}},
           Case{"{drag 1 2 3 4}",
                {{Press, kLeft, 1, 2}, {Drag, kLeft, 3, 4}, {Release, kLeft, 3, 4}}},
       }) {
    std::vector<MouseEvent> events;
    // std::get throws when an item is of another kind, so a key among the mouse items fails the
    // test as well.
    for (const ScriptItem& item : ParseKeyScript(c.script))
      events.push_back(std::get<MouseEvent>(item));
    EXPECT_EQ(events, c.events) << c.script;
  }
  EXPECT_EQ(std::get<WheelAction>(ParseKeyScript("{wheel -2}")[0]).notches, -2);

  // Positions run from 0 to 639 across and 0 to 199 down, so 640 and 200 are the first values
  // refused. Arguments are parted by exactly one space with none trailing, and a wheel count takes
  // no plus sign and may not be zero in either spelling.
  for (const char* bad :
       {"{click}",       "{click 1}",    "{click 1 2 3}",      "{click 640 0}", "{click 0 200}",
        "{click -1 0}",  "{click 1  2}", "{click a b}",        "{rclick 1 2 }", "{press 1,2}",
        "{release x 1}", "{drag 1 2 3}", "{drag 1 2 3 400}",   "{wheel}",       "{wheel 0}",
        "{wheel -0}",    "{wheel +1}",   "{wheel 1000000000}", "{wheel 1 2}",   "{wheel --1}",
        "{Click 1 2}"}) {
    try {
      // With plain letters on both sides, the search for the full item shows that the message
      // quotes it whole, braces included.
      ParseKeyScript(std::string("a") + bad + "b");
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

// Every count has a range, and an item outside it is refused saying what it is.
TEST(KeyScript, CountsOutsideTheirRangesAreRefusedNamingTheRange) {
  const std::string busy = "expected {busy N} with N from 0 to 1000000";
  const std::string wheel = "expected {wheel N} with N from -100 to 100, not 0";
  // The ends of each range are themselves accepted; the cases below begin one step past them.
  EXPECT_EQ(std::get<BusyAction>(ParseKeyScript("{busy 1000000}")[0]).looks, 1'000'000);
  EXPECT_EQ(std::get<WheelAction>(ParseKeyScript("{wheel 100}")[0]).notches, 100);
  EXPECT_EQ(std::get<WheelAction>(ParseKeyScript("{wheel -100}")[0]).notches, -100);
  struct Case {
    const char* item;
    std::string expected;
  };
  // The twenty-digit number exceeds even a 64-bit integer and must still be reported as out of
  // range, with no wrapping into an accepted value.
  for (const Case& c : {
           Case{"{busy 1000001}", busy},
           Case{"{busy 1000000000}", busy},
           Case{"{busy 99999999999999999999}", busy},
           Case{"{busy -1}", busy},
           Case{"{wheel 101}", wheel},
           Case{"{wheel -101}", wheel},
           Case{"{wheel 999999999}", wheel},
           Case{"{key 0 256}", "expected {key C S} with C and S from 0 to 255"},
       }) {
    try {
      ParseKeyScript(std::string("q") + c.item);
      ADD_FAILURE() << c.item;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.what(), "bad key script item '" + std::string(c.item) + "': " + c.expected);
    }
  }
}

TEST(KeyScript, MalformedScriptExitsWithStatus2BeforeTheProgramStarts) {
  testing::Session session;
  for (const char* bad : {"{screen s.json}{F11}", "{busy x}q", "q{", "{screen s.json}{click 1}"}) {
    const auto result = session.Run(bad);
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_NE(result.err.find("bad key script item"), std::string::npos) << result.err;
    // The {screen} item stands before the bad one in two of these scripts, so a missing s.json
    // shows that the entire script is parsed before any of it is carried out.
    EXPECT_FALSE(session.Exists("s.json"));
  }
  EXPECT_NE(session.Run("{F11}").err.find("{F11}"), std::string::npos);
}

TEST(KeyScript, KeysFileAndScreenActions) {
  testing::Session session;
  session.WriteFile("keys.txt", "{screen s.json}{png s.png}q");
  const auto result = session.RunArgs({"--headless", "--keys-file", "keys.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.LoadScreen("s.json").row, 11);
  const auto png = session.LoadPng("s.png");
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 400);
  EXPECT_EQ(png.At(0, 0), testing::PcRgb(0));
  // A script file that cannot be read gives status 1, unlike the status 2 of a malformed script.
  EXPECT_EQ(session.RunArgs({"--headless", "--keys-file", "missing.txt"}).status, 1);
}

// Counts the program's looks for a key while working.
TEST(KeyScript, BusyCountsOnlyLooksWhileWorking) {
  // With N looks to hold, KeyWaiting answers false N times and true on the next look; for 0 the
  // first look already finds the key.
  for (const int n : {0, 1, 10}) {
    HeadlessFrontend frontend(ParseKeyScript("g{busy " + std::to_string(n) + "}x"));
    Pc pc(frontend);
    EXPECT_EQ(pc.ReadKey().ch, 'g');
    int false_looks = 0;
    while (!pc.KeyWaiting()) ++false_looks;
    EXPECT_EQ(false_looks, n);
    EXPECT_EQ(pc.ReadKey().ch, 'x');
  }
}

TEST(KeyScript, BusyKeyArrivesAtTheNextIdlePointAndWithoutBusyKeysWaitForIdle) {
  HeadlessFrontend frontend(ParseKeyScript("g{busy 1000}xy"));
  Pc pc(frontend);
  EXPECT_EQ(pc.ReadKey().ch, 'g');
  // This look uses up one of the thousand; the ReadKey after it drops the rest of the hold.
  EXPECT_FALSE(pc.KeyWaiting());
  EXPECT_EQ(pc.ReadKey().ch, 'x');  // idle point: delivered at once
  // No {busy} stands before the "y", so looks alone never bring it, however many there are.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(pc.KeyWaiting());
  EXPECT_EQ(pc.ReadKey().ch, 'y');
}

}  // namespace
}  // namespace cardioid
