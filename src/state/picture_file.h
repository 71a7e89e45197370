#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_files.h"

namespace cardioid {

// The picture file holds the escape counts of a picture in picture order,
// run-length coded: runs of two bytes, the length (1 to 255) and then the
// count.
struct PictureRun {
  uint8_t length;
  uint8_t count;
};

// Codes escape counts into a picture file. Column ends do not break a run; a
// run ends at a different count or at 255 pixels.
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

// Takes the runs of an open picture file one by one. Files from elsewhere may
// hold any bytes: a run may be 0 pixels long, and a file may hold more pixels
// than a picture.
class PictureReader {
 public:
  explicit PictureReader(InputFile& file) : file_(file) {}

  bool AtEnd() { return file_.AtEnd(); }
  // The next run; none at the end, where a last single byte is a run length
  // without a count.
  std::optional<PictureRun> Next();

 private:
  InputFile& file_;
};

}  // namespace cardioid
