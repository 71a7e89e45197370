/*
 * Ends the session with status 0 and no message at the first idle point where the script has
 * nothing left to type.
 */
#include "frontends/headless/headless_frontend.h"

#include "platform/program_exit.h"

namespace cardioid {

void HeadlessFrontend::Idle(Pc& pc) {
  if (!typist_.TypeNext(pc)) throw ProgramExit{0, ""};
}

}  // namespace cardioid
