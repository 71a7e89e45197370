#pragma once

#include <cstdint>

#include "platform/dos_files.h"

namespace cardioid {

// Run-length codes escape counts, in picture order, into a picture file: runs
// of two bytes, the length (1 to 255) and then the count. Column ends do not
// break a run; a run ends at a different count or at 255 pixels.
class PictureWriter {
 public:
  explicit PictureWriter(ReplacementFile& file) : file_(file) {}

  void Add(int16_t count);
  // Writes the run in progress, if any.
  void Finish();

 private:
  static constexpr int16_t kNone = -255;  // no pixel seen yet

  void WriteRun();

  ReplacementFile& file_;
  int16_t prev_ = kNone;
  int16_t run_ = 1;
};

}  // namespace cardioid
