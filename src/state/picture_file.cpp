/*
 * Converts between escape counts and two-byte runs. The writer holds the current run back until a
 * different count, a full run or Finish, so Finish must follow the last Add.
 */
#include "state/picture_file.h"

namespace cardioid {

void PictureWriter::Add(int16_t count) {
  if (count != prev_ || run_ == 255) {
    if (prev_ != kNone) WriteRun();
    prev_ = count;
    run_ = 1;
  } else {
    ++run_;
  }
}

void PictureWriter::Finish() {
  if (prev_ != kNone) WriteRun();
  prev_ = kNone;
  run_ = 1;
}

void PictureWriter::WriteRun() {
  const uint8_t bytes[2] = {static_cast<uint8_t>(run_), static_cast<uint8_t>(prev_)};
  file_.Write(bytes, sizeof bytes);
}

std::optional<PictureRun> PictureReader::Next() {
  const uint8_t length = file_.Next();
  // The length byte has just been taken; if the file ends here, no count follows it.
  if (file_.AtEnd()) return std::nullopt;
  return PictureRun{length, file_.Next()};
}

}  // namespace cardioid
