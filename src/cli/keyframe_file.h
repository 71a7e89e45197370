#pragma once

#include <optional>
#include <string>

#include "cli/zoom_frames.h"

namespace cardioid {

// A keyframe as a file: a text header naming the view (region with every
// digit, size, iterations), then one zlib stream of each pixel's count (32
// bits) and the fraction its smooth count adds to it (a float), row by row,
// in the machine's byte order (deflated to under half the first version's size), checked by
// zlib's checksum as it is read. A shaded keyframe's header names its shade
// (de or slope) on its first line, and its stream goes on with each pixel's
// distance estimate (a float) and for slope then each direction (a float).
// Written whole or not at all, so that a run cut short leaves only finished
// keyframes. Files of the first version, each pixel uncompressed with a
// double, are read too.
void SaveKeyframe(const std::string& path, const Keyframe& keyframe);

// The keyframe of `view` in the file at `path`, keeping the `shapes` asked
// for (a file keeping more gives only those); none when there is no such
// file. A file that is not a keyframe of that view, is damaged, or keeps
// less of the shapes than asked for (as one made without a shade), is a
// file error.
std::optional<Keyframe> LoadKeyframe(const std::string& path, const deep::DeepView& view,
                                     ShadeKind shapes = ShadeKind::None);

}  // namespace cardioid
