/*
 * Works through a key script from front to back, carrying out its items on the PC. TypeNext
 * performs file actions until it has pushed one key or mouse event; Look counts down a busy item
 * while the program works, then calls TypeNext itself. Both advance next_ and share the countdown
 * in busy_.
 */
#include "frontends/common/script_typist.h"

#include <cstdlib>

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
  // An idle point cancels a running countdown, so what it held back is typed now.
  busy_ = -1;
  while (next_ < script_.size()) {
    bool typed = true;
    bool done = true;
    std::visit(Overloaded{[&](const KeyPress& key) { pc.PushKey(key); },
                          [&](const MouseEvent& event) { pc.PushMouse(event); },
                          [&](const WheelAction& wheel) {
                            pc.PushMouse({wheel.notches > 0 ? MouseAction::WheelUp
                                                            : MouseAction::WheelDown});
                            // A wheel item stays at next_ until its last notch: -3 takes three
                            // calls, each pushing one WheelDown.
                            done = ++notches_typed_ == std::abs(wheel.notches);
                          },
                          [&](const ScreenAction& a) {
                            WriteScreenJson(pc, a.path);
                            typed = false;
                          },
                          [&](const PngAction& a) {
                            WriteScreenPng(pc, a.path);
                            typed = false;
                          },
                          [&](const BusyAction&) { typed = false; }},
               script_[next_]);
    if (done) {
      ++next_;
      notches_typed_ = 0;
    }
    if (typed) return true;
  }
  return false;
}

void ScriptTypist::Look(Pc& pc) {
  // With 2 looks, this look and the next count down to 0, and the third types.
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
