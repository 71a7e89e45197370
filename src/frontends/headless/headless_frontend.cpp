#include "frontends/headless/headless_frontend.h"

#include "frontends/common/screen_files.h"
#include "platform/program_exit.h"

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

bool HeadlessFrontend::RunToNextKey(Pc& pc) {
  busy_ = -1;
  while (next_ < script_.size()) {
    bool pushed = false;
    std::visit(Overloaded{[&](const KeyPress& key) {
                            pc.PushKey(key);
                            pushed = true;
                          },
                          [&](const ScreenAction& a) { WriteScreenJson(pc, a.path); },
                          [&](const PngAction& a) { WriteScreenPng(pc, a.path); },
                          [](const BusyAction&) {}},
               script_[next_++]);
    if (pushed) return true;
  }
  return false;
}

void HeadlessFrontend::Idle(Pc& pc) {
  if (!RunToNextKey(pc)) throw ProgramExit{0, ""};
}

void HeadlessFrontend::Look(Pc& pc) {
  if (busy_ < 0 && next_ < script_.size()) {
    if (const auto* busy = std::get_if<BusyAction>(&script_[next_])) {
      busy_ = busy->looks;
      ++next_;
    }
  }
  if (busy_ == 0) {
    RunToNextKey(pc);
  } else if (busy_ > 0) {
    --busy_;
  }
}

}  // namespace cardioid
