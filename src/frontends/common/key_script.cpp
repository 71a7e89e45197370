#include "frontends/common/key_script.h"

#include <charconv>

#include "frontends/common/cp437.h"
#include "frontends/common/pc_keys.h"

namespace cardioid {

namespace {

[[noreturn]] void Malformed(std::string_view item, std::string_view why) {
  throw ScriptError("bad key script item '" + std::string(item) + "': " + std::string(why));
}

// A whole decimal number from 0 to max, nothing else.
std::optional<int> Decimal(std::string_view text, int max) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > max) {
    return std::nullopt;
  }
  return value;
}

ScriptItem ParseBraced(std::string_view item, std::string_view body) {
  if (auto key = KeyForName(body)) return *key;
  const auto space = body.find(' ');
  const std::string_view word = body.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? "" : body.substr(space + 1);
  if (word == "screen" || word == "png") {
    if (rest.empty()) Malformed(item, "no file name");
    if (word == "screen") return ScreenAction{std::string(rest)};
    return PngAction{std::string(rest)};
  }
  if (word == "busy") {
    const auto looks = Decimal(rest, 1'000'000'000);
    if (!looks) Malformed(item, "the count must be a whole number");
    return BusyAction{*looks};
  }
  if (word == "key") {
    const auto second = rest.find(' ');
    const auto ch = Decimal(rest.substr(0, second), 255);
    const auto scan =
        second == std::string_view::npos ? std::nullopt : Decimal(rest.substr(second + 1), 255);
    if (!ch || !scan) Malformed(item, "expected {key C S} with C and S from 0 to 255");
    return KeyPress{static_cast<uint8_t>(*ch), static_cast<uint8_t>(*scan)};
  }
  Malformed(item, "unknown key name");
}

}  // namespace

std::vector<ScriptItem> ParseKeyScript(std::string_view script) {
  std::vector<ScriptItem> items;
  std::size_t pos = 0;
  while (pos < script.size()) {
    if (script.compare(pos, 2, "{{") == 0) {
      items.emplace_back(KeyForCharacter('{'));
      pos += 2;
    } else if (script[pos] == '{') {
      const auto close = script.find('}', pos);
      if (close == std::string_view::npos) Malformed(script.substr(pos), "no closing '}'");
      const std::string_view item = script.substr(pos, close - pos + 1);
      items.push_back(ParseBraced(item, item.substr(1, item.size() - 2)));
      pos = close + 1;
    } else {
      const std::size_t start = pos;
      const auto c = NextUtf8(script, pos);
      const auto ch = !c         ? std::nullopt
                      : *c < 128 ? std::optional<uint8_t>(*c)
                                 : UnicodeToCp437(*c);
      if (!ch || *ch == 0) Malformed(script.substr(start, 1), "not a character of the PC");
      items.emplace_back(KeyForCharacter(*ch));
    }
  }
  return items;
}

}  // namespace cardioid
