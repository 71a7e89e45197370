#include "display/color_map_editor.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void ColorMapEditor(Program&) {}
void DrawSwatch(Pc&, int, int, int, int) {}

}  // namespace cardioid
