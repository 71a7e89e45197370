// The key-script parser on any bytes: it refuses a script with a
// ScriptError or parses it into items that, written out in their plain
// braced forms, parse back to the same items. Mouse events come only in the
// groups that the mouse items make.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/key_script.h"
#include "fuzz_support.h"

namespace {

using namespace cardioid;
using enum MouseAction;

// Both the start and the end of a drag pass through here, so writing an event out also checks that
// it lies on the screen: x from 0 to ScreenWidth - 1, y from 0 to ScreenHeight - 1.
std::string Position(const MouseEvent& event) {
  FUZZ_CHECK(event.x >= 0 && event.x < ScreenWidth && event.y >= 0 && event.y < ScreenHeight);
  return std::to_string(event.x) + " " + std::to_string(event.y);
}

// An index past the end or an item of another kind gives false, so callers may look one or two
// items ahead without checking the bounds first.
bool Is(const std::vector<ScriptItem>& items, std::size_t at, MouseAction action,
        MouseButton button) {
  if (at >= items.size()) return false;
  const auto* event = std::get_if<MouseEvent>(&items[at]);
  return event != nullptr && event->action == action && event->button == button;
}

// The mouse item that made the events from items[at] on, and how many it made.
std::pair<std::string, std::size_t> MouseItem(const std::vector<ScriptItem>& items,
                                              std::size_t at) {
  constexpr MouseButton kLeft = MouseButton::Left;
  constexpr MouseButton kRight = MouseButton::Right;
  const auto& event = std::get<MouseEvent>(items[at]);
  // std::get throws on anything but a mouse event, so this may only follow a successful Is on the
  // same index, as the && below ensures.
  const auto same_place = [&](std::size_t other) {
    const auto& next = std::get<MouseEvent>(items[other]);
    return next.x == event.x && next.y == event.y;
  };
  if (Is(items, at, Press, kRight)) {
    FUZZ_CHECK(Is(items, at + 1, Release, kRight) && same_place(at + 1));
    return {"{rclick " + Position(event) + "}", 2};
  }
  // The look ahead must come before the single press below: a drag's press would otherwise be
  // written alone, and its Drag event would then fail the last check.
  if (Is(items, at + 1, Drag, kLeft)) {
    FUZZ_CHECK(Is(items, at, Press, kLeft) && Is(items, at + 2, Release, kLeft));
    const auto& to = std::get<MouseEvent>(items[at + 1]);
    // The plain form names only two points, so the release has to lie where the drag ended or it
    // would be lost in writing.
    FUZZ_CHECK(std::get<MouseEvent>(items[at + 2]) == (MouseEvent{Release, kLeft, to.x, to.y}));
    return {"{drag " + Position(event) + " " + Position(to) + "}", 3};
  }
  // A click is a press and a release, written apart.
  FUZZ_CHECK(Is(items, at, Press, kLeft) || Is(items, at, Release, kLeft));
  return {(event.action == Press ? "{press " : "{release ") + Position(event) + "}", 1};
}

// The items in their plain braced forms.
std::string Braced(const std::vector<ScriptItem>& items) {
  std::string plain;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ScriptItem& item = items[i];
    if (const auto* key = std::get_if<KeyPress>(&item)) {
      // Both codes are written as decimal numbers, so a brace or a control character needs no
      // escaping.
      plain += "{key " + std::to_string(key->ch) + " " + std::to_string(key->scan) + "}";
    } else if (std::holds_alternative<MouseEvent>(item)) {
      const auto [text, events] = MouseItem(items, i);
      plain += text;
      // The loop's own ++i takes the last event: a drag at i = 4 made 3 events, so i becomes 6
      // here and 7 on the next turn.
      i += events - 1;
    } else if (const auto* wheel = std::get_if<WheelAction>(&item)) {
      FUZZ_CHECK(wheel->notches != 0 && wheel->notches >= -kMaxWheelNotches &&
                 wheel->notches <= kMaxWheelNotches);
      plain += "{wheel " + std::to_string(wheel->notches) + "}";
    } else if (const auto* screen = std::get_if<ScreenAction>(&item)) {
      plain += "{screen " + screen->path + "}";
    } else if (const auto* png = std::get_if<PngAction>(&item)) {
      plain += "{png " + png->path + "}";
    } else {
      // The last kind left; a further alternative in ScriptItem needs its own branch above, or
      // std::get throws here.
      const int looks = std::get<BusyAction>(item).looks;
      FUZZ_CHECK(looks >= 0 && looks <= kMaxBusyLooks);
      plain += "{busy " + std::to_string(looks) + "}";
    }
  }
  return plain;
}

bool Same(const ScriptItem& a, const ScriptItem& b) {
  // Equal indexes mean that b holds the same alternative as a, which every std::get on b below
  // relies on.
  if (a.index() != b.index()) return false;
  if (const auto* key = std::get_if<KeyPress>(&a)) {
    return key->ch == std::get<KeyPress>(b).ch && key->scan == std::get<KeyPress>(b).scan;
  }
  if (const auto* event = std::get_if<MouseEvent>(&a)) return *event == std::get<MouseEvent>(b);
  if (const auto* wheel = std::get_if<WheelAction>(&a)) {
    return wheel->notches == std::get<WheelAction>(b).notches;
  }
  if (const auto* screen = std::get_if<ScreenAction>(&a)) {
    return screen->path == std::get<ScreenAction>(b).path;
  }
  if (const auto* png = std::get_if<PngAction>(&a)) return png->path == std::get<PngAction>(b).path;
  return std::get<BusyAction>(a).looks == std::get<BusyAction>(b).looks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ScriptItem> items;
  try {
    items = ParseKeyScript(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ScriptError& error) {
    FUZZ_CHECK(std::string_view(error.what()).starts_with("bad key script item '"));
    return 0;
  }
  // Even an item that makes several events is spelled with more bytes than that.
  FUZZ_CHECK(items.size() <= size);
  // Outside the try on purpose: a ScriptError for the plain forms escapes and counts as a failure.
  const std::vector<ScriptItem> again = ParseKeyScript(Braced(items));
  // Must precede the loop, which indexes both lists by the first one's size.
  FUZZ_CHECK(again.size() == items.size());
  for (size_t i = 0; i < items.size(); ++i) FUZZ_CHECK(Same(items[i], again[i]));
  return 0;
}
