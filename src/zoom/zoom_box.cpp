#include "zoom/zoom_box.h"

namespace cardioid {

namespace {

// BIOS write graphics pixel (AH = 0Ch) of colour 15 with bit 7 set: the
// colour is combined into the pixel by exclusive-or, so a second write
// restores it.
constexpr uint16_t kXorPixel = 0x0C8F;

void TogglePixel(Pc& pc, int16_t x, int16_t y) {
  pc.Int10(kXorPixel, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

}  // namespace

void XorLine(Pc& pc, int16_t xa, int16_t ya, int16_t xb, int16_t yb) {
  if (xa != xb && ya != yb) return;
  if (yb < ya || xb < xa) return;
  int16_t x = xa;
  int16_t y = ya;
  TogglePixel(pc, x, y);
  while (x < xb) TogglePixel(pc, ++x, y);
  while (y < yb) TogglePixel(pc, x, ++y);
}

void ToggleZoomBox(Pc& pc, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  XorLine(pc, x1, y1, x2, y1);
  XorLine(pc, x1, y1, x1, y2);
  XorLine(pc, x2, y1, x2, y2);
  XorLine(pc, x1, y2, x2, y2);
  pc.video.ToggleOutlineMark({x1, y1, x2, y2});
}

}  // namespace cardioid
