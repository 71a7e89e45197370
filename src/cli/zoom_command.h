#pragma once

#include <span>
#include <string>

namespace cardioid {

// cardioid zoom CX,CY,HEIGHT | --from NAME|IMAGE.png [options]: a video
// zooming from a wide view into the region, its frames made from keyframes
// that the deep engine renders exactly, each twice as deep as the last.
void ZoomCommand(std::span<const std::string> args);

}  // namespace cardioid
