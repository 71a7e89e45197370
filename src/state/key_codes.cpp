/*
 * Waits for one key and reduces it to a number callers can switch on.
 */
#include "state/key_codes.h"

namespace cardioid {

int16_t ReadKeyCode(Pc& pc) {
  return KeyCode(pc.ReadKey());
}

}  // namespace cardioid
