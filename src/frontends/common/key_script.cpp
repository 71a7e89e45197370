/*
 * Turns a key script into the list of items to be played, in script order. ParseKeyScript walks
 * the text: plain characters become key presses directly, and each braced item goes to
 * ParseBraced, which tries key names first, then the words with arguments, and leaves the mouse
 * words to ParseMouse. One script item can append several list items, as a click does. Errors all
 * leave through Malformed as a ScriptError, so a caller gets either the whole list or none of it.
 */
#include "frontends/common/key_script.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "frontends/common/cp437.h"
#include "frontends/common/pc_keys.h"

namespace cardioid {

namespace {

// Being noreturn lets callers dereference an optional right after the check that calls this.
[[noreturn]] void Malformed(std::string_view item, std::string_view why) {
  throw ScriptError("bad key script item '" + std::string(item) + "': " + std::string(why));
}

// A whole decimal number from 0 to max, nothing else.
std::optional<int> Decimal(std::string_view text, int max) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so comparing end with the end of the
  // text is what rejects "12x". It also accepts a minus sign, hence the test for values below 0.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > max) {
    return std::nullopt;
  }
  return value;
}

// The blank-separated words of text.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  // Blanks are not merged: two in a row, or one at either end, give an empty word, which Decimal
  // then refuses. An empty text gives one empty word.
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// A mouse item: false when `word` names none. Positions are PC coordinates:
// X from 0 to 639 and Y from 0 to 199 take in both the pixels of a graphics
// mode and the text screen's columns and rows; a position off the screen
// shown when it is typed is dropped there.
bool ParseMouse(std::string_view item, std::string_view word, std::string_view rest,
                std::vector<ScriptItem>& items) {
  using enum MouseAction;
  constexpr MouseButton kLeft = MouseButton::Left;
  const std::size_t points = word == "drag" ? 2 : 1;
  if (points == 1 && word != "click" && word != "rclick" && word != "press" && word != "release") {
    return false;
  }
  const std::vector<std::string_view> words = Words(rest);
  std::vector<std::pair<int16_t, int16_t>> at;
  // A wrong number of words keeps the loop from running and a bad number breaks out of it, so both
  // show up below as too few points.
  for (std::size_t i = 0; words.size() == 2 * points && i < words.size(); i += 2) {
    const auto x = Decimal(words[i], ScreenWidth - 1);
    const auto y = Decimal(words[i + 1], ScreenHeight - 1);
    if (!x || !y) break;
    at.emplace_back(static_cast<int16_t>(*x), static_cast<int16_t>(*y));
  }
  if (at.size() != points) {
    Malformed(item, "expected {" + std::string(word) + (points == 2 ? " X1 Y1 X2 Y2}" : " X Y}") +
                        " with X from 0 to 639 and Y from 0 to 199");
  }
  const auto event = [&](MouseAction action, MouseButton button, std::size_t point) {
    items.emplace_back(MouseEvent{action, button, at[point].first, at[point].second});
  };
  if (word == "click") {
    event(Press, kLeft, 0);
    event(Release, kLeft, 0);
  } else if (word == "rclick") {
    event(Press, MouseButton::Right, 0);
    event(Release, MouseButton::Right, 0);
  } else if (word == "press") {
    event(Press, kLeft, 0);
  } else if (word == "release") {
    event(Release, kLeft, 0);
  } else {
    // A drag presses at the first point, then moves and releases at the second: {drag 10 20 30 40}
    // gives Press 10,20, Drag 30,40 and Release 30,40.
    event(Press, kLeft, 0);
    event(Drag, kLeft, 1);
    event(Release, kLeft, 1);
  }
  return true;
}

// {wheel N}: a whole number of notches other than 0, at most kMaxWheelNotches
// either way.
std::optional<int> WheelNotches(std::string_view text) {
  // The sign is taken off first so that Decimal checks the size alone: "-3" becomes 3 and then -3,
  // while "--3" still reaches Decimal as -3 and is refused.
  const bool down = text.starts_with('-');
  const auto notches = Decimal(down ? text.substr(1) : text, kMaxWheelNotches);
  if (!notches || *notches == 0) return std::nullopt;
  return down ? -*notches : *notches;
}

void ParseBraced(std::string_view item, std::string_view body, std::vector<ScriptItem>& items) {
  // Key names are matched against the whole body, before it is split, so a name wins over a word
  // spelled the same.
  if (auto key = KeyForName(body)) {
    items.emplace_back(*key);
    return;
  }
  const auto space = body.find(' ');
  const std::string_view word = body.substr(0, space);
  // Only the first blank separates, so a file name may itself contain blanks. It cannot contain
  // '}', which ends the item.
  const std::string_view rest = space == std::string_view::npos ? "" : body.substr(space + 1);
  if (word == "screen" || word == "png") {
    if (rest.empty()) Malformed(item, "no file name");
    if (word == "screen") {
      items.emplace_back(ScreenAction{std::string(rest)});
    } else {
      items.emplace_back(PngAction{std::string(rest)});
    }
    return;
  }
  if (word == "busy") {
    const auto looks = Decimal(rest, kMaxBusyLooks);
    if (!looks) {
      Malformed(item, "expected {busy N} with N from 0 to " + std::to_string(kMaxBusyLooks));
    }
    items.emplace_back(BusyAction{*looks});
    return;
  }
  if (word == "key") {
    const auto second = rest.find(' ');
    const auto ch = Decimal(rest.substr(0, second), 255);
    // With one number there is no second blank-separated part, so scan stays empty and the item is
    // refused. The text after the first blank must be one number, so a third is refused too.
    const auto scan =
        second == std::string_view::npos ? std::nullopt : Decimal(rest.substr(second + 1), 255);
    if (!ch || !scan) Malformed(item, "expected {key C S} with C and S from 0 to 255");
    items.emplace_back(KeyPress{static_cast<uint8_t>(*ch), static_cast<uint8_t>(*scan)});
    return;
  }
  if (word == "wheel") {
    const auto notches = WheelNotches(rest);
    if (!notches) {
      const std::string most = std::to_string(kMaxWheelNotches);
      Malformed(item, "expected {wheel N} with N from -" + most + " to " + most + ", not 0");
    }
    items.emplace_back(WheelAction{*notches});
    return;
  }
  if (ParseMouse(item, word, rest, items)) return;
  Malformed(item, "unknown key name");
}

}  // namespace

std::vector<ScriptItem> ParseKeyScript(std::string_view script) {
  std::vector<ScriptItem> items;
  std::size_t pos = 0;
  while (pos < script.size()) {
    // Must come before the test for a single brace, which would otherwise take the doubled one as
    // the start of an item.
    if (script.compare(pos, 2, "{{") == 0) {
      items.emplace_back(KeyForCharacter('{'));
      pos += 2;
    } else if (script[pos] == '{') {
      const auto close = script.find('}', pos);
      if (close == std::string_view::npos) Malformed(script.substr(pos), "no closing '}'");
      const std::string_view item = script.substr(pos, close - pos + 1);
      ParseBraced(item, item.substr(1, item.size() - 2), items);
      pos = close + 1;
    } else {
      const std::size_t start = pos;
      const auto c = NextUtf8(script, pos);
      // ASCII characters keep their code, and the rest are looked up in code page 437. Bad UTF-8
      // and characters the code page lacks both end as an empty ch.
      const auto ch = !c         ? std::nullopt
                      : *c < 128 ? std::optional<uint8_t>(*c)
                                 : UnicodeToCp437(*c);
      // Code 0 is refused here; {key 0 S} is the way to write a key press with character 0. The
      // message quotes one byte from start, because pos may have moved on.
      if (!ch || *ch == 0) Malformed(script.substr(start, 1), "not a character of the PC");
      items.emplace_back(KeyForCharacter(*ch));
    }
  }
  return items;
}

}  // namespace cardioid
