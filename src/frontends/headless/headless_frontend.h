#pragma once

#include <vector>

#include "frontends/common/key_script.h"
#include "frontends/common/script_typist.h"
#include "platform/pc.h"

namespace cardioid {

// Feeds a key script to the program: at each idle point the file actions up
// to and including the next key press; the session ends when the program
// waits for a key and the script is done.
class HeadlessFrontend : public Frontend {
 public:
  explicit HeadlessFrontend(std::vector<ScriptItem> script) : typist_(std::move(script)) {}

  void Idle(Pc& pc) override;
  void Look(Pc& pc) override { typist_.Look(pc); }
  void Beep(Pc&) override {}

 private:
  ScriptTypist typist_;
};

}  // namespace cardioid
