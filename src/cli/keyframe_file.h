#pragma once

#include <optional>
#include <string>

#include "cli/zoom_frames.h"

namespace cardioid {

// A keyframe as a file: a text header naming the view (region with every
// digit, size, iterations), then each pixel's count (32 bits) and the
// fraction its smooth count adds to it (a double), row by row, in the
// machine's byte order. Written whole
// or not at all, so that a run cut short leaves only finished keyframes.
// A shaded keyframe's file has a header of its own, naming its shade (de or
// slope) on a line after the view, and after each pixel's fraction its
// distance estimate (a float) and for slope its direction (a float).
void SaveKeyframe(const std::string& path, const Keyframe& keyframe);

// The keyframe of `view` in the file at `path`, keeping the `shapes` asked
// for; none when there is no such file. A file that is not a keyframe of
// that view, or keeps less of the shapes than asked for (as one made
// without a shade), is a file error.
std::optional<Keyframe> LoadKeyframe(const std::string& path, const deep::DeepView& view,
                                     ShadeKind shapes = ShadeKind::None);

}  // namespace cardioid
