#pragma once

#include <cstdint>

#include "shell/program_state.h"
#include "zoom/zoom_box.h"

namespace cardioid {

void ResizePicture(Program& p);
void ApplyBoxKey(ZoomBox& box, int16_t key, int16_t dx, int16_t dy);

}  // namespace cardioid
