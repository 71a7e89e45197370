#include "fractal/escape.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

int16_t EscapeCount(double, double) {
  return 255;
}

}  // namespace cardioid
