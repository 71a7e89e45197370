#pragma once

#include <cstddef>
#include <vector>

#include "frontends/common/key_script.h"
#include "platform/pc.h"

namespace cardioid {

// Types a key script into the keyboard and the mouse by the rules of a
// headless session: at each idle point the file actions up to and including
// the next key press or mouse event (one notch of the wheel), and {busy N}
// holds that back for N looks while working.
class ScriptTypist {
 public:
  explicit ScriptTypist(std::vector<ScriptItem> script) : script_(std::move(script)) {}

  bool Done() const { return next_ == script_.size(); }
  // At an idle point: false when the script had no key press left.
  bool TypeNext(Pc& pc);
  // The program looked for a waiting key while working.
  void Look(Pc& pc);

 private:
  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  int busy_ = -1;          // looks left before the next key press arrives, or -1
  int notches_typed_ = 0;  // of the wheel item at next_
};

}  // namespace cardioid
