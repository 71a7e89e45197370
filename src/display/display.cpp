#include "display/display.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void DisplayCommand(Program&) {}
void DrawPicture(Program&, InputFile&) {}

}  // namespace cardioid
