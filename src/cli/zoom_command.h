#pragma once

#include <span>
#include <string>

#include "cli/video_output.h"

namespace cardioid {

// cardioid zoom CX,CY,HEIGHT | --from NAME|IMAGE.png [options]: a video
// zooming from a wide view into the region, its frames made from keyframes
// that the deep engine renders exactly, each twice as deep as the last;
// `video` loads the encoder when a video is written.
void ZoomCommand(std::span<const std::string> args, const VideoLoader& video);

}  // namespace cardioid
