#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/pc.h"

namespace cardioid {

// The terminal's answer to the primary device attributes query.
struct DeviceAttributes {
  bool sixel;
};

// The buttons a terminal reports: the PC's mouse has no middle one.
enum class TerminalButton : uint8_t { Left, Middle, Right };

// A mouse report (xterm's SGR form, or its older byte form): what the mouse
// did at a terminal cell, 1-based. A move comes only with a button held.
// The byte form's release names no button: it comes as the left's.
struct TerminalMouse {
  MouseAction action;
  TerminalButton button = TerminalButton::Left;
  int col = 0;
  int row = 0;
  bool operator==(const TerminalMouse&) const = default;
};

using TerminalInput = std::variant<KeyPress, DeviceAttributes, TerminalMouse>;

// A key's escape sequence as the terminal sends it.
struct KeySequence {
  std::string bytes;
  KeyPress key;
};

// Turns the bytes a terminal sends into PC key presses, mouse reports and
// terminal replies.
// A lone ESC is the Esc key only once the escape delay has passed without
// another byte, so that it is told apart from the start of a sequence.
class InputDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kEscapeDelay = std::chrono::milliseconds(50);

  // `sequences` (from terminfo) come before the usual xterm, rxvt and
  // Linux console sequences, which are always understood.
  explicit InputDecoder(const std::vector<KeySequence>& sequences);

  void Feed(std::string_view bytes, Clock::time_point now);
  // Everything decodable at `now`, in the order it was typed.
  std::vector<TerminalInput> Take(Clock::time_point now);
  // When the bytes still pending are decoded without more input.
  std::optional<Clock::time_point> Deadline() const;

 private:
  // The input at the start of the pending bytes and how many bytes it takes,
  // or nullopt when more bytes may still complete it.
  struct Decoded {
    std::optional<TerminalInput> input;  // empty: bytes without a meaning here
    std::size_t length;
  };
  std::optional<Decoded> DecodeFront(bool timed_out) const;
  std::optional<Decoded> DecodeEscape(bool timed_out) const;
  std::optional<Decoded> DecodeByteMouse(bool timed_out) const;
  std::optional<TerminalInput> Lookup(std::string_view sequence) const;

  std::map<std::string, KeyPress, std::less<>> sequences_;
  std::string pending_;
  Clock::time_point last_input_{};
};

}  // namespace cardioid
