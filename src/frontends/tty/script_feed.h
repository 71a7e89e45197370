#pragma once

#include <cstddef>
#include <vector>

#include "frontends/headless/key_script.h"
#include "platform/pc.h"

namespace cardioid {

// Types a key script as if by the user, with the timing rules of a headless
// session: at each idle point the file actions up to and including the next
// key press. When the script is done the keyboard is the user's.
class ScriptFeed {
 public:
  explicit ScriptFeed(std::vector<ScriptItem> script) : script_(std::move(script)) {}

  // At an idle point: true when a key press of the script was queued.
  bool Idle(Pc& pc);
  // The program looked for a key while working.
  void Look(Pc& pc);

 private:
  bool RunToNextKey(Pc& pc);

  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  int busy_ = -1;  // looks left before the next key press arrives, or -1
};

}  // namespace cardioid
