#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace cardioid {

// What a person sees on the PC's monitor, as RGB bytes: the 640 x 200 frame in
// a graphics mode, the 80 x 25 text cells (640 x 400) on the text screen.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

Picture RenderScreen(const Pc& pc);
// The 640 x 200 graphics frame as the monitor shows it in the card's mode.
Picture RenderFrame(const VideoCard& video);

}  // namespace cardioid
