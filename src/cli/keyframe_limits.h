#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "deep/exact_region.h"

namespace cardioid {

// What a zoom's automatic keyframe limits are chosen from: the target with
// every digit, the start Height, the keyframes' size and the most allowed.
struct LimitsInputs {
  deep::ExactRegion target;
  std::string start_height;
  int width = 0;
  int height = 0;
  uint32_t most = 0;
};

// The limits chosen for keyframes 0 to n - 1, never falling along the zoom,
// and the first keyframe held at the most allowed that needs more, where
// one does.
struct KeyframeLimits {
  std::vector<uint32_t> limits;
  std::optional<int> beyond;
};

// The limits as a small text file in --keyframes DIR, so that a run
// resumed, or each job of several, reads them rather than choosing every
// keyframe's again: a header naming the inputs, one limit a line, then the
// beyond keyframe's line where there is one. Written whole or not at all;
// jobs racing to write it write the same bytes.
void SaveKeyframeLimits(const std::string& path, const LimitsInputs& inputs,
                        const KeyframeLimits& chosen);

// The limits of `n` keyframes in the file at `path`, none when there is no
// such file. A file of other inputs, or one that is damaged, is a file
// error, and is left as it is.
std::optional<KeyframeLimits> LoadKeyframeLimits(const std::string& path,
                                                 const LimitsInputs& inputs, int n);

}  // namespace cardioid
