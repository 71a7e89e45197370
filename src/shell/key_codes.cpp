#include "shell/key_codes.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

int16_t ReadKeyCode(Pc& pc) {
  return static_cast<int16_t>(pc.ReadKey().ch);
}

}  // namespace cardioid
