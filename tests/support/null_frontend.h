#pragma once

#include "platform/pc.h"
#include "platform/program_exit.h"

namespace cardioid::testing {

// A PC with nobody at it: no key is typed, nothing is shown or heard. A wait
// for a key ends the program, as a key script that has run out does, so that
// code which must not wait fails a test instead of hanging it.
class NullFrontend : public Frontend {
 public:
  void Idle(Pc&) override { throw ProgramExit{0, ""}; }
  void Look(Pc&) override {}
  void Beep(Pc&) override {}
};

}  // namespace cardioid::testing
