/*
 * Turns the text of a headless key script into the list of items the explorer is then driven by.
 * ParseExploreScript cuts the text into braced items and runs of plain characters. ParseBraced
 * tries the explorer's own items first and hands what it does not know to the key parser, so a new
 * braced word must be caught before that last step. The helpers append to one vector in script
 * order. The views passed about point into the caller's script, while the items made own their
 * strings. A bad item throws, and then no list comes back.
 */
#include "explore/explore_script.h"

#include <charconv>
#include <optional>

#include "rendering/command_line.h"

namespace cardioid::explore {

namespace {

[[noreturn]] void Malformed(std::string_view item, std::string_view why) {
  throw ScriptError("bad key script item '" + std::string(item) + "': " + std::string(why));
}

// The whole text must be one decimal number from low to high: "12x", "" and " 12" give nullopt,
// and so does a number too large for int. A leading minus is read, a leading plus is not.
std::optional<int> Whole(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

// Splits at blanks only. A run of blanks gives no empty words, so "10  20" is two words and the
// callers can check the count.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    if (end > 0) words.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return words;
}

// The pointer items; false when `word` names none.
bool ParsePointer(std::string_view item, std::string_view word, std::string_view rest,
                  std::vector<ExploreItem>& items) {
  using enum PointerAction;
  struct Shape {
    std::string_view word;
    std::size_t numbers;
    const char* form;
  };
  static constexpr Shape kShapes[] = {
      {"click", 2, "{click X Y}"},         {"rclick", 2, "{rclick X Y}"},
      {"press", 2, "{press X Y}"},         {"release", 2, "{release X Y}"},
      {"move", 2, "{move X Y}"},           {"drag", 4, "{drag X1 Y1 X2 Y2}"},
      {"rdrag", 4, "{rdrag X1 Y1 X2 Y2}"}, {"wheel", 3, "{wheel N X Y}"}};
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes) {
    if (s.word == word) shape = &s;
  }
  if (shape == nullptr) return false;
  const std::vector<std::string_view> words = Words(rest);
  std::vector<int> n;
  const bool wheel = word == "wheel";
  // The loop is not entered when the count of words is wrong, and it stops at the first bad
  // number. Either way n stays shorter than the shape asks, so the one size check below catches
  // both.
  for (std::size_t k = 0; words.size() == shape->numbers && k < words.size(); ++k) {
    const auto value = wheel && k == 0 ? Whole(words[k], -kMaxWheelNotches, kMaxWheelNotches)
                                       : Whole(words[k], 0, kMaxSide - 1);
    if (!value || (wheel && k == 0 && *value == 0)) break;
    n.push_back(*value);
  }
  if (n.size() != shape->numbers) {
    Malformed(item, std::string("expected ") + shape->form + " with X and Y from 0 to " +
                        std::to_string(kMaxSide - 1) +
                        (wheel ? " and N from -100 to 100, not 0" : ""));
  }
  const auto add = [&items](PointerAction action, PointerButton button, int x, int y) {
    items.emplace_back(PointerEvent{action, button, x, y});
  };
  constexpr PointerButton kLeft = PointerButton::Left, kRight = PointerButton::Right;
  if (wheel) {
    // The script names the notches first but the event holds them last: {wheel 3 10 20} gives n =
    // 3, 10, 20 and an event at (10, 20) with 3 notches.
    items.emplace_back(PointerEvent{Wheel, PointerButton::None, n[1], n[2], n[0]});
  } else if (word == "click" || word == "rclick") {
    add(Press, word == "click" ? kLeft : kRight, n[0], n[1]);
    add(Release, word == "click" ? kLeft : kRight, n[0], n[1]);
  } else if (word == "press" || word == "release") {
    add(word == "press" ? Press : Release, kLeft, n[0], n[1]);
  } else if (word == "move") {
    add(Move, PointerButton::None, n[0], n[1]);
  } else {
    const PointerButton button = word == "drag" ? kLeft : kRight;
    // Move and Release both come at the end point, so the drag has reached its full offset before
    // the button goes up.
    add(Press, button, n[0], n[1]);
    add(Move, button, n[2], n[3]);
    add(Release, button, n[2], n[3]);
  }
  return true;
}

void ParseHold(std::string_view item, std::string_view rest, std::vector<ExploreItem>& items) {
  const std::vector<std::string_view> words = Words(rest);
  std::optional<int> x, y, ms;
  if (words.size() == 4) {
    x = Whole(words[1], 0, kMaxSide - 1);
    y = Whole(words[2], 0, kMaxSide - 1);
    ms = Whole(words[3], 0, kMaxHoldMs);
  }
  // The numbers are tested first. They are set only when there are four words, so words[0] is read
  // only when it exists.
  if (!x || !y || !ms || (words[0] != "in" && words[0] != "out")) {
    Malformed(item, "expected {hold in|out X Y MS} with X and Y from 0 to " +
                        std::to_string(kMaxSide - 1) + " and MS from 0 to " +
                        std::to_string(kMaxHoldMs));
  }
  items.emplace_back(HoldAction{words[0] == "in", *x, *y, *ms});
}

// Keys and characters through the PC program's parser.
void ParseKeys(std::string_view text, std::vector<ExploreItem>& items) {
  for (const ScriptItem& item : ParseKeyScript(text)) {
    const KeyPress* key = std::get_if<KeyPress>(&item);
    // The key parser can return items that are not key presses, and the explorer takes none of
    // those. The message names the whole text passed in, which for plain characters is the full
    // run.
    if (key == nullptr) Malformed(text, "not an item of the explorer");
    items.emplace_back(*key);
  }
}

void ParseBraced(std::string_view item, std::vector<ExploreItem>& items) {
  const std::string_view body = item.substr(1, item.size() - 2);
  if (body == "Alt+Left" || body == "Alt+Right") {
    items.emplace_back(KeyPress{0, body == "Alt+Left" ? kAltLeftScan : kAltRightScan});
    return;
  }
  // The word ends at the first blank and all after it is the rest, so a file name may hold blanks:
  // {png my view.png} gives the name "my view.png".
  const std::size_t space = body.find(' ');
  const std::string_view word = body.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? "" : body.substr(space + 1);
  if (word == "png" || word == "view") {
    if (rest.empty()) Malformed(item, "no file name");
    if (word == "png") {
      items.emplace_back(PngAction{std::string(rest)});
    } else {
      items.emplace_back(ViewAction{std::string(rest)});
    }
    return;
  }
  if (word == "hold") return ParseHold(item, rest, items);
  if (ParsePointer(item, word, rest, items)) return;
  ParseKeys(item, items);
}

}  // namespace

std::vector<ExploreItem> ParseExploreScript(std::string_view script) {
  std::vector<ExploreItem> items;
  std::size_t pos = 0;
  while (pos < script.size()) {
    if (script[pos] == '{' && script.compare(pos, 2, "{{") != 0) {
      const std::size_t close = script.find('}', pos);
      if (close == std::string_view::npos) Malformed(script.substr(pos), "no closing '}'");
      ParseBraced(script.substr(pos, close - pos + 1), items);
      pos = close + 1;
      continue;
    }
    // A run of characters up to the next item.
    std::size_t end = pos;
    // A doubled brace belongs to the run and is stepped over as a pair: "a{{b{Enter}" gives the
    // run "a{{b" and then the item {Enter}.
    while (end < script.size() && (script[end] != '{' || script.compare(end, 2, "{{") == 0)) {
      end += script[end] == '{' ? 2 : 1;
    }
    ParseKeys(script.substr(pos, end - pos), items);
    pos = end;
  }
  return items;
}

}  // namespace cardioid::explore
