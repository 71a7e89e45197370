#pragma once

#include <cstdint>

#include "state/program_state.h"
#include "zoom/zoom_box.h"

namespace cardioid {

// Resize Picture: the zoom box over the work file's picture becomes a new
// region, stored under a new name and generated at once.
void ResizePicture(Program& p);
// Acts on one box key: moves the box by its step, sets the speed, or (F9,
// F10) grows the bottom right corner by dx, dy. A change that would leave
// the screen or shrink the box to nothing is not made.
void ApplyBoxKey(ZoomBox& box, int16_t key, int16_t dx, int16_t dy);
// The left mouse button in the box loop: puts the top left corner at pixel
// (x, y), the column rounded down to even as the keys keep it, moved back just
// enough that the whole box stays on the screen. The size does not change.
void PlaceBox(ZoomBox& box, int16_t x, int16_t y);
// The key a mouse event stands for in the box loop: the wheel sizes the box
// as F10 (up) and F9 (down) do, a press of the right button accepts it as
// Enter does; 0 for any other event.
int16_t BoxKeyOfMouse(const MouseEvent& event);
// The region of the plane that the box's pixels cover in the current region;
// sets cx, cy and Height (not the edges).
void RegionFromBox(ProgramState& state, const ZoomBox& box);

}  // namespace cardioid
