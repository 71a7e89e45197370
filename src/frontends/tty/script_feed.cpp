/*
 * Plays a key script into the PC. Idle points and counted looks share one position in the script,
 * which RunToNextKey moves on, doing file actions in order until it has queued a key press.
 */
#include "frontends/tty/script_feed.h"

#include "frontends/common/screen_files.h"

namespace cardioid {

bool ScriptFeed::RunToNextKey(Pc& pc) {
  busy_ = -1;
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_++];
    if (const auto* key = std::get_if<KeyPress>(&item)) {
      pc.PushKey(*key);
      return true;
    }
    if (const auto* screen = std::get_if<ScreenAction>(&item)) WriteScreenJson(pc, screen->path);
    if (const auto* png = std::get_if<PngAction>(&item)) WriteScreenPng(pc, png->path);
  }
  return false;
}

bool ScriptFeed::Idle(Pc& pc) {
  return RunToNextKey(pc);
}

void ScriptFeed::Look(Pc& pc) {
  // With a count of 2, two calls bring it down to 0 and the third queues the key.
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
