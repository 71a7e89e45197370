#pragma once

#include <cstddef>
#include <vector>

#include "frontends/headless/key_script.h"
#include "platform/pc.h"

namespace cardioid {

// Feeds a key script to the program: at each idle point the file actions up
// to and including the next key press; the session ends when the program
// waits for a key and the script is done.
class HeadlessFrontend : public Frontend {
 public:
  explicit HeadlessFrontend(std::vector<ScriptItem> script) : script_(std::move(script)) {}

  void Idle(Pc& pc) override;
  void Look(Pc& pc) override;
  void Beep(Pc&) override {}

 private:
  // Runs file actions up to and including the next key press; false when
  // the script ended first.
  bool RunToNextKey(Pc& pc);

  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  int busy_ = -1;  // looks left before the next key press arrives, or -1
};

}  // namespace cardioid
