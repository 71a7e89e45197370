// The key-script parser on any bytes: it refuses a script with a
// ScriptError or parses it into items that, written out in their plain
// braced forms, parse back to the same items.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/key_script.h"
#include "fuzz_support.h"

namespace {

using namespace cardioid;

std::string Braced(const ScriptItem& item) {
  if (const auto* key = std::get_if<KeyPress>(&item)) {
    return "{key " + std::to_string(key->ch) + " " + std::to_string(key->scan) + "}";
  }
  if (const auto* screen = std::get_if<ScreenAction>(&item)) return "{screen " + screen->path + "}";
  if (const auto* png = std::get_if<PngAction>(&item)) return "{png " + png->path + "}";
  return "{busy " + std::to_string(std::get<BusyAction>(item).looks) + "}";
}

bool Same(const ScriptItem& a, const ScriptItem& b) {
  if (a.index() != b.index()) return false;
  if (const auto* key = std::get_if<KeyPress>(&a)) {
    return key->ch == std::get<KeyPress>(b).ch && key->scan == std::get<KeyPress>(b).scan;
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
  FUZZ_CHECK(items.size() <= size);
  std::string plain;
  for (const ScriptItem& item : items) plain += Braced(item);
  const std::vector<ScriptItem> again = ParseKeyScript(plain);
  FUZZ_CHECK(again.size() == items.size());
  for (size_t i = 0; i < items.size(); ++i) FUZZ_CHECK(Same(items[i], again[i]));
  return 0;
}
