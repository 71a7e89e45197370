#include "zoom/zoom_box.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void XorLine(Pc&, int16_t, int16_t, int16_t, int16_t) {}
void ToggleZoomBox(Pc&, int16_t, int16_t, int16_t, int16_t) {}

}  // namespace cardioid
