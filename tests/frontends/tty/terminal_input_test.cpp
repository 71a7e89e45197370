#include "frontends/tty/terminal_input.h"

#include <gtest/gtest.h>

#include <utility>

namespace cardioid {
namespace {

using Clock = InputDecoder::Clock;
using Key = std::pair<int, int>;  // character code, scan code
using Keys = std::vector<Key>;

constexpr Key kEsc{27, 0x01};

std::vector<Key> KeysOf(const std::vector<TerminalInput>& inputs) {
  std::vector<Key> keys;
  for (const auto& in : inputs) {
    if (const auto* key = std::get_if<KeyPress>(&in)) keys.emplace_back(key->ch, key->scan);
  }
  return keys;
}

// The keys that bytes arriving in one read decode to, once no more come.
std::vector<Key> Decode(const std::string& bytes, const std::vector<KeySequence>& terminfo = {}) {
  InputDecoder decoder(terminfo);
  const Clock::time_point start{};
  decoder.Feed(bytes, start);
  return KeysOf(decoder.Take(start + InputDecoder::kEscapeDelay));
}

TEST(TerminalInput, BytesBecomePcKeys) {
  struct Case {
    const char* bytes;
    std::vector<Key> keys;
  };
  const Key up{0, 0x48}, home{0, 0x47}, end{0, 0x4F}, f1{0, 0x3B};
  for (const Case& c : {
           Case{"a", {{'a', 0x1E}}},
           Case{"W5 ", {{'W', 0x11}, {'5', 0x06}, {' ', 0x39}}},
           Case{"\r", {{13, 0x1C}}},
           Case{"\t", {{9, 0x0F}}},
           Case{"\x7F", {{8, 0x0E}}},  // Backspace as most terminals send it
           Case{"\b", {{8, 0x0E}}},
           Case{"\x1B[A", {up}},
           Case{"\x1BOA", {up}},  // cursor keys in keypad mode
           Case{"\x1B[B\x1B[C\x1B[D", {{0, 0x50}, {0, 0x4D}, {0, 0x4B}}},
           Case{"\x1B[H\x1BOH\x1B[1~\x1B[7~", {home, home, home, home}},
           Case{"\x1B[F\x1B[4~\x1B[8~", {end, end, end}},
           Case{"\x1B[5~\x1B[6~\x1B[2~\x1B[3~", {{0, 0x49}, {0, 0x51}, {0, 0x52}, {0, 0x53}}},
           Case{"\x1BOP\x1B[11~\x1B[[A", {f1, f1, f1}},
           Case{"\x1B[15~\x1B[20~\x1B[21~", {{0, 0x3F}, {0, 0x43}, {0, 0x44}}},
           Case{"\x1B[1;5A\x1B[20;2~\x1BO2P", {up, {0, 0x43}, f1}},  // with Ctrl or Shift
           Case{"\x1Bx\x1BX", {{0, 0x2D}, {0, 0x2D}}},               // Alt+X
           Case{"\x1B", {kEsc}},
           Case{"\x1B\x1B", {kEsc, kEsc}},
           Case{"\x1B"
                "1",
                {kEsc, {'1', 0x02}}},
           Case{"\x1B[99~\x1B[200~x\x1B]0;title\a", {{'x', 0x2D}}},  // unknown: swallowed whole
           Case{"\xC3\xA9", {{0x82, 0}}},                            // é, CP437 130
           Case{"\xE2\x82\xAC\xFF"
                "b",
                {{'b', 0x30}}},  // no CP437 character, bad UTF-8
       }) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalInput, TerminfoSequencesAreKnownToo) {
  EXPECT_EQ(Decode("\x1B[224z", {{"\x1B[224z", KeyPress{0, 0x3B}}}), (Keys{{0, 0x3B}}));
}

TEST(TerminalInput, LoneEscWaitsForTheEscapeDelay) {
  InputDecoder decoder({});
  const Clock::time_point start{};
  decoder.Feed("\x1B", start);
  EXPECT_TRUE(decoder.Take(start).empty());
  ASSERT_TRUE(decoder.Deadline());
  EXPECT_EQ(*decoder.Deadline(), start + InputDecoder::kEscapeDelay);
  // The rest of a sequence arriving within the delay makes it a key.
  decoder.Feed("[2", start + std::chrono::milliseconds(10));
  EXPECT_TRUE(decoder.Take(start + std::chrono::milliseconds(20)).empty());
  decoder.Feed("0~", start + std::chrono::milliseconds(30));
  EXPECT_EQ(KeysOf(decoder.Take(start + std::chrono::milliseconds(30))), (Keys{{0, 0x43}}));
  EXPECT_FALSE(decoder.Deadline());
  // Esc alone, then a letter typed after the delay: Esc and the letter.
  const Clock::time_point later = start + std::chrono::seconds(1);
  decoder.Feed("\x1B", later);
  EXPECT_EQ(KeysOf(decoder.Take(later + InputDecoder::kEscapeDelay)), std::vector<Key>{kEsc});
  decoder.Feed("x", later + std::chrono::milliseconds(100));
  EXPECT_EQ(KeysOf(decoder.Take(later + std::chrono::milliseconds(100))), (Keys{{'x', 0x2D}}));
}

TEST(TerminalInput, UnfinishedSequencesAfterTheDelay) {
  // ESC O alone is Alt+O; a broken-off sequence is dropped, not typed.
  EXPECT_EQ(Decode("\x1BO"), (Keys{{0, 0x18}}));
  EXPECT_EQ(Decode("\x1B[1;"), Keys{});
  EXPECT_EQ(Decode("\xC3"), Keys{});
}

TEST(TerminalInput, DeviceAttributesTellOfSixels) {
  InputDecoder decoder({});
  decoder.Feed("\x1B[?62;4;22c\x1B[?1;2cq", Clock::time_point{});
  const auto inputs = decoder.Take(Clock::time_point{});
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_TRUE(std::get<DeviceAttributes>(inputs[0]).sixel);
  EXPECT_FALSE(std::get<DeviceAttributes>(inputs[1]).sixel);
  EXPECT_EQ(std::get<KeyPress>(inputs[2]).ch, 'q');
}

// Mouse reports in xterm's SGR form and its older byte form: the buttons,
// moves with one held, the wheel; other reports and broken ones are
// dropped, never typed as keys.
TEST(TerminalInput, MouseReports) {
  using enum MouseAction;
  constexpr TerminalButton kLeft = TerminalButton::Left;
  constexpr TerminalButton kMiddle = TerminalButton::Middle;
  constexpr TerminalButton kRight = TerminalButton::Right;
  struct Case {
    std::string bytes;
    std::vector<TerminalMouse> mice;
  };
  const auto bytes = [](int b, int col, int row) {
    return std::string("\x1B[M") + static_cast<char>(b + 32) + static_cast<char>(col + 32) +
           static_cast<char>(row + 32);
  };
  for (const Case& c : {
           Case{"\x1B[<0;10;5M", {{Press, kLeft, 10, 5}}},
           Case{"\x1B[<0;10;5m", {{Release, kLeft, 10, 5}}},
           Case{"\x1B[<2;300;120M\x1B[<2;300;120m",
                {{Press, kRight, 300, 120}, {Release, kRight, 300, 120}}},
           Case{"\x1B[<32;11;6M\x1B[<34;12;7M", {{Drag, kLeft, 11, 6}, {Drag, kRight, 12, 7}}},
           Case{"\x1B[<64;3;4M\x1B[<65;3;4M", {{WheelUp, kLeft, 3, 4}, {WheelDown, kLeft, 3, 4}}},
           Case{"\x1B[<16;1;1M\x1B[<4;1;2m",
                {{Press, kLeft, 1, 1}, {Release, kLeft, 1, 2}}},  // Ctrl, Shift
           Case{"\x1B[<1;4;5M\x1B[<33;6;7M\x1B[<1;6;7m",
                {{Press, kMiddle, 4, 5}, {Drag, kMiddle, 6, 7}, {Release, kMiddle, 6, 7}}},
           Case{"\x1B[<35;1;1M\x1B[<66;1;1M", {}},  // no button moved, sideways wheel
           Case{"\x1B[<0;1M\x1B[<0;;1M\x1B[<0;1;1;1M\x1B[<0;999999;1M", {}},
           Case{bytes(0, 10, 5) + bytes(3, 12, 6),
                {{Press, kLeft, 10, 5}, {Release, kLeft, 12, 6}}},
           Case{bytes(2, 1, 1) + bytes(32, 2, 2) + bytes(65, 3, 3),
                {{Press, kRight, 1, 1}, {Drag, kLeft, 2, 2}, {WheelDown, kLeft, 3, 3}}},
           Case{bytes(1, 1, 1) + bytes(33, 2, 2), {{Press, kMiddle, 1, 1}, {Drag, kMiddle, 2, 2}}},
       }) {
    InputDecoder decoder({});
    decoder.Feed(c.bytes + "q", Clock::time_point{});
    const auto inputs = decoder.Take(Clock::time_point{});
    std::vector<TerminalMouse> mice;
    for (const auto& in : inputs) {
      if (const auto* mouse = std::get_if<TerminalMouse>(&in)) mice.push_back(*mouse);
    }
    EXPECT_EQ(mice, c.mice) << c.bytes.substr(1);
    EXPECT_EQ(KeysOf(inputs), (Keys{{'q', 0x10}})) << c.bytes.substr(1);
  }
  // The byte form waits for its three bytes, and a fragment is dropped.
  InputDecoder decoder({});
  decoder.Feed("\x1B[M !", Clock::time_point{});
  EXPECT_TRUE(decoder.Take(Clock::time_point{}).empty());
  decoder.Feed("!", Clock::time_point{});
  EXPECT_EQ(decoder.Take(Clock::time_point{}).size(), 1u);
  EXPECT_EQ(Decode("\x1B[M !"), Keys{});
}

}  // namespace
}  // namespace cardioid
