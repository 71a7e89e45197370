#include "frontends/tty/terminal_input.h"

#include <utility>

#include "frontends/common/cp437.h"
#include "frontends/common/pc_keys.h"

namespace cardioid {

namespace {

constexpr char kEsc = '\x1B';
constexpr KeyPress kBackspace{8, 0x0E};
constexpr KeyPress kEscKey{27, 0x01};

// What xterm, rxvt, the Linux console and their kin send, in both cursor
// key modes.
constexpr std::pair<const char*, const char*> kUsualSequences[] = {
    {"[A", "Up"},    {"OA", "Up"},   {"[B", "Down"},  {"OB", "Down"},  {"[C", "Right"},
    {"OC", "Right"}, {"[D", "Left"}, {"OD", "Left"},  {"[H", "Home"},  {"OH", "Home"},
    {"[F", "End"},   {"OF", "End"},  {"[1~", "Home"}, {"[7~", "Home"}, {"[4~", "End"},
    {"[8~", "End"},  {"[2~", "Ins"}, {"[3~", "Del"},  {"[5~", "PgUp"}, {"[6~", "PgDn"},
    {"OP", "F1"},    {"OQ", "F2"},   {"OR", "F3"},    {"OS", "F4"},    {"[P", "F1"},
    {"[Q", "F2"},    {"[R", "F3"},   {"[S", "F4"},    {"[11~", "F1"},  {"[12~", "F2"},
    {"[13~", "F3"},  {"[14~", "F4"}, {"[15~", "F5"},  {"[17~", "F6"},  {"[18~", "F7"},
    {"[19~", "F8"},  {"[20~", "F9"}, {"[21~", "F10"}, {"[[A", "F1"},   {"[[B", "F2"},
    {"[[C", "F3"},   {"[[D", "F4"},  {"[[E", "F5"},   {"OM", "Enter"},
};
// Keys without a name of their own: the keypad's middle key and Shift+Tab.
constexpr std::pair<const char*, KeyPress> kOtherUsualSequences[] = {
    {"[E", {0, 0x4C}},
    {"OE", {0, 0x4C}},
    {"[Z", {0, 0x0F}},
};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool InRange(char c, int low, int high) {
  const auto u = static_cast<unsigned char>(c);
  return u >= low && u <= high;
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 0;
}

// "CSI ? 62 ; 4 ; 22 c": is 4 (sixel graphics) among the attributes?
bool HasSixelAttribute(std::string_view params) {
  std::size_t start = 0;
  while (start <= params.size()) {
    const std::size_t end = std::min(params.find(';', start), params.size());
    if (params.substr(start, end - start) == "4") return true;
    start = end + 1;
  }
  return false;
}

// A mouse report's button byte (less 32 in the byte form) and whether it
// tells of a release. Bit 6 marks the wheel, bit 5 a move; the low two bits
// are the button: 0 left, 1 middle, 2 right, 3 none (the byte form's release).
std::optional<TerminalInput> MouseReport(int code, bool release, int col, int row) {
  if (code < 0) return std::nullopt;
  constexpr TerminalButton kButtons[] = {TerminalButton::Left, TerminalButton::Middle,
                                         TerminalButton::Right};
  const int button = code & 3;
  if ((code & 64) != 0) {
    if (release || button > 1) return std::nullopt;  // the sideways wheel
    return TerminalMouse{button == 0 ? MouseAction::WheelUp : MouseAction::WheelDown,
                         TerminalButton::Left, col, row};
  }
  if ((code & 32) != 0) {
    if (button == 3) return std::nullopt;
    return TerminalMouse{MouseAction::Drag, kButtons[button], col, row};
  }
  if (button == 3) return TerminalMouse{MouseAction::Release, TerminalButton::Left, col, row};
  return TerminalMouse{release ? MouseAction::Release : MouseAction::Press, kButtons[button], col,
                       row};
}

// "CSI < Cb ; Cx ; Cy M" (press or move) or "... m" (release).
std::optional<TerminalInput> SgrMouse(std::string_view params, char final) {
  int values[3] = {};
  std::size_t start = 1;  // past the '<'
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? params.find(';', start) : params.size();
    if (end == std::string_view::npos || end == start || end - start > 5) return std::nullopt;
    for (std::size_t k = start; k < end; ++k) {
      if (params[k] < '0' || params[k] > '9') return std::nullopt;
      values[i] = values[i] * 10 + (params[k] - '0');
    }
    start = end + 1;
  }
  return MouseReport(values[0], final == 'm', values[1], values[2]);
}

}  // namespace

InputDecoder::InputDecoder(const std::vector<KeySequence>& sequences) {
  for (const auto& s : sequences) sequences_.emplace(s.bytes, s.key);
  for (const auto& [tail, name] : kUsualSequences) {
    sequences_.emplace(std::string(1, kEsc) + tail, *KeyForName(name));
  }
  for (const auto& [tail, key] : kOtherUsualSequences) {
    sequences_.emplace(std::string(1, kEsc) + tail, key);
  }
}

void InputDecoder::Feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  pending_ += bytes;
  last_input_ = now;
}

std::vector<TerminalInput> InputDecoder::Take(Clock::time_point now) {
  const bool timed_out = now - last_input_ >= kEscapeDelay;
  std::vector<TerminalInput> inputs;
  while (!pending_.empty()) {
    const auto decoded = DecodeFront(timed_out);
    if (!decoded) break;
    if (decoded->input) inputs.push_back(*decoded->input);
    pending_.erase(0, decoded->length);
  }
  return inputs;
}

std::optional<InputDecoder::Clock::time_point> InputDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_input_ + kEscapeDelay;
}

std::optional<InputDecoder::Decoded> InputDecoder::DecodeFront(bool timed_out) const {
  const auto lead = static_cast<unsigned char>(pending_[0]);
  if (lead == kEsc) return DecodeEscape(timed_out);
  if (lead == 0x7F) return Decoded{kBackspace, 1};
  if (lead == 0) return Decoded{std::nullopt, 1};
  if (lead < 0x80) return Decoded{KeyForCharacter(lead), 1};
  const std::size_t length = Utf8Length(lead);
  if (length == 0) return Decoded{std::nullopt, 1};
  if (pending_.size() < length) {
    if (timed_out) return Decoded{std::nullopt, 1};
    return std::nullopt;
  }
  std::size_t pos = 0;
  const auto c = NextUtf8(pending_, pos);
  if (!c) return Decoded{std::nullopt, 1};
  const auto ch = UnicodeToCp437(*c);
  if (!ch) return Decoded{std::nullopt, pos};
  return Decoded{KeyForCharacter(*ch), pos};
}

std::optional<InputDecoder::Decoded> InputDecoder::DecodeEscape(bool timed_out) const {
  const std::size_t size = pending_.size();
  // Where the sequence ends (one past it), 0 while it may still go on, or
  // npos for a sequence broken off by a byte that cannot be in it.
  std::size_t end = 0;
  if (size == 1) {
    end = 0;
  } else if (pending_.compare(0, 3, "\x1B[M") == 0) {
    return DecodeByteMouse(timed_out);
  } else if (pending_[1] == '[' || pending_[1] == 'O') {
    std::size_t i = 2;
    if (pending_[1] == '[' && i < size && pending_[i] == '[') {
      ++i;  // the Linux console's function keys: ESC [ [ A
    } else {
      while (i < size && InRange(pending_[i], 0x30, 0x3F)) ++i;
      while (pending_[1] == '[' && i < size && InRange(pending_[i], 0x20, 0x2F)) ++i;
    }
    if (i < size) end = InRange(pending_[i], 0x40, 0x7E) ? i + 1 : std::string::npos;
    if (end == std::string::npos) return Decoded{std::nullopt, i};
  } else if (pending_[1] == '_' || pending_[1] == 'P' || pending_[1] == ']') {
    // A string (APC, DCS, OSC) ends with ST (ESC \) or BEL.
    for (std::size_t i = 2; i < size && end == 0; ++i) {
      if (pending_[i] == '\a') end = i + 1;
      if (pending_[i] == kEsc && i + 1 < size && pending_[i + 1] == '\\') end = i + 2;
    }
  } else if (IsLetter(pending_[1])) {
    return Decoded{KeyPress{0, LetterScanCode(pending_[1])}, 2};  // Alt+letter
  } else {
    return Decoded{kEscKey, 1};
  }
  if (end != 0) return Decoded{Lookup(std::string_view(pending_).substr(0, end)), end};
  if (!timed_out) return std::nullopt;
  // Nothing came to finish it: a lone Esc, Alt with O or P, or a fragment.
  if (size == 1) return Decoded{kEscKey, 1};
  if (size == 2 && IsLetter(pending_[1]))
    return Decoded{KeyPress{0, LetterScanCode(pending_[1])}, 2};
  if (size == 2) return Decoded{kEscKey, 1};
  return Decoded{std::nullopt, size};
}

// "CSI M" and three bytes, each a value plus 32: the mouse report of a
// terminal that does not take the SGR form.
std::optional<InputDecoder::Decoded> InputDecoder::DecodeByteMouse(bool timed_out) const {
  constexpr std::size_t kLength = 6;
  if (pending_.size() < kLength) {
    if (timed_out) return Decoded{std::nullopt, pending_.size()};
    return std::nullopt;
  }
  const auto value = [this](std::size_t i) { return static_cast<unsigned char>(pending_[i]) - 32; };
  return Decoded{MouseReport(value(3), false, value(4), value(5)), kLength};
}

std::optional<TerminalInput> InputDecoder::Lookup(std::string_view sequence) const {
  if (const auto it = sequences_.find(sequence); it != sequences_.end()) return it->second;
  if (sequence.size() < 3) return std::nullopt;
  const char introducer = sequence[1];
  const char final = sequence.back();
  if (introducer != '[' && introducer != 'O') return std::nullopt;
  const std::string_view params = sequence.substr(2, sequence.size() - 3);
  if (introducer == '[' && final == 'c' && params.starts_with('?')) {
    return DeviceAttributes{HasSixelAttribute(params.substr(1))};
  }
  if (introducer == '[' && (final == 'M' || final == 'm') && params.starts_with('<')) {
    return SgrMouse(params, final);
  }
  // A key with Shift, Alt or Ctrl (CSI 1;5A, CSI 15;2~, SS3 5P) counts as
  // the key itself.
  std::string_view base = params;
  if (introducer == 'O') {
    base = {};
  } else if (const auto semicolon = params.find(';'); semicolon != params.npos) {
    base = params.substr(0, semicolon);
    if (final != '~' && base == "1") base = {};
  } else {
    return std::nullopt;
  }
  const std::string plain = std::string("\x1B") + introducer + std::string(base) + final;
  if (const auto it = sequences_.find(plain); it != sequences_.end()) return it->second;
  return std::nullopt;
}

}  // namespace cardioid
