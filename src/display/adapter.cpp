#include "display/adapter.h"

namespace cardioid {

namespace {

// Video BIOS functions, in AH.
constexpr uint16_t kSetMode = 0x0000;
constexpr uint16_t kWritePixel = 0x0C00;
// The Leading Edge adapter's 16-colour 640 x 200 mode.
constexpr uint16_t kLeadingEdgeMode = 0x10;

}  // namespace

void EnterGraphics(Program& p) {
  switch (p.state.adapter) {
    case Adapter::EGA:
      p.pc.ScreenMode(kModeEga);
      break;
    case Adapter::CGA:
      p.pc.ScreenMode(kModeCga);
      break;
    case Adapter::LeadingEdge:
      // The screen layer must know that a graphics mode is on, so that the
      // later switch to text really reprograms the adapter; the BIOS then
      // moves on to mode 16 behind its back.
      p.pc.ScreenMode(kModeCga);
      p.pc.Int10(kSetMode | kLeadingEdgeMode, 0, 0, 0);
      break;
  }
}

void PlotPoint(Program& p, int16_t x, int16_t y, int16_t color) {
  switch (p.state.adapter) {
    case Adapter::EGA:
    case Adapter::CGA:
      p.pc.Pset(x, y, color);
      break;
    case Adapter::LeadingEdge:
      if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return;
      p.pc.Int10(static_cast<uint16_t>(kWritePixel + color), 0, static_cast<uint16_t>(x),
                 static_cast<uint16_t>(y));
      break;
  }
}

}  // namespace cardioid
