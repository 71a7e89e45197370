#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace cardioid {

struct ZoomBox {
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
  int16_t stepX = 0;
  int16_t stepY = 0;
};

void XorLine(Pc& pc, int16_t xa, int16_t ya, int16_t xb, int16_t yb);
void ToggleZoomBox(Pc& pc, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

}  // namespace cardioid
