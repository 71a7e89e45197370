#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace cardioid {

// The zoom box: its corners (both included) and the columns and rows one
// arrow key moves it.
struct ZoomBox {
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
  int16_t stepX = 0;
  int16_t stepY = 0;
};

// Toggles the pixels of a horizontal or vertical line by exclusive-or, both
// ends included; a slanting or reversed line draws nothing.
void XorLine(Pc& pc, int16_t xa, int16_t ya, int16_t xb, int16_t yb);
// Shows the box outline, or removes it when it is shown. The corners are
// toggled twice and keep the picture's colour.
void ToggleZoomBox(Pc& pc, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

}  // namespace cardioid
