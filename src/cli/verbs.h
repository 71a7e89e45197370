#pragma once

#include <optional>

#include "cli/video_output.h"

namespace cardioid {

// Runs the verb the command line starts with (export, render, import, join,
// find or zoom, which loads its encoder through `video`), writing its
// message, if any, to standard error; its exit status. None when the command
// line starts with no verb: it is the interactive program's.
std::optional<int> RunVerb(int argc, char** argv, const VideoLoader& video);

}  // namespace cardioid
