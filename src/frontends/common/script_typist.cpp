#include "frontends/common/script_typist.h"

#include "frontends/common/screen_files.h"

namespace cardioid {

namespace {
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Clang before 17 does not deduce aggregate template arguments by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
}  // namespace

bool ScriptTypist::TypeNext(Pc& pc) {
  busy_ = -1;
  while (next_ < script_.size()) {
    bool typed = false;
    std::visit(Overloaded{[&](const KeyPress& key) {
                            pc.PushKey(key);
                            typed = true;
                          },
                          [&](const ScreenAction& a) { WriteScreenJson(pc, a.path); },
                          [&](const PngAction& a) { WriteScreenPng(pc, a.path); },
                          [](const BusyAction&) {}},
               script_[next_++]);
    if (typed) return true;
  }
  return false;
}

void ScriptTypist::Look(Pc& pc) {
  if (busy_ < 0 && next_ < script_.size()) {
    if (const auto* busy = std::get_if<BusyAction>(&script_[next_])) {
      busy_ = busy->looks;
      ++next_;
    }
  }
  if (busy_ == 0) {
    TypeNext(pc);
  } else if (busy_ > 0) {
    --busy_;
  }
}

}  // namespace cardioid
