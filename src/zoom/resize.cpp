#include "zoom/resize.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void ResizePicture(Program&) {}
void ApplyBoxKey(ZoomBox&, int16_t, int16_t, int16_t) {}

}  // namespace cardioid
