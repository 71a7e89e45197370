#include "fractal/generate.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void GenerateCommand(Program&) {}

}  // namespace cardioid
