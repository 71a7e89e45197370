#include "state/key_codes.h"

namespace cardioid {

int16_t ReadKeyCode(Pc& pc) {
  const KeyPress key = pc.ReadKey();
  if (key.ch != 0) return key.ch;
  return static_cast<int16_t>(-key.scan);
}

}  // namespace cardioid
