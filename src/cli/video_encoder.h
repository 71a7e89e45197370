#pragma once

#include <memory>
#include <span>
#include <string>

#include "cli/video_output.h"

namespace cardioid {

// Encodes frames as yuv420p at the spec's frame rate, exactly, through
// FFmpeg's libraries, one frame at a time. The bytes go to a scratch file
// (an MP4's index is written last, at its start) and reach the output at
// Finish as the program's other outputs do.
class VideoEncoder : public VideoSink {
 public:
  explicit VideoEncoder(const VideoSpec& spec);
  ~VideoEncoder() override;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  void Frame(std::span<const uint8_t> rgb) override;
  void Finish() override;

 private:
  struct State;
  [[noreturn]] void Fail(int error) const;
  void Drain();

  std::string name_;
  std::unique_ptr<State> state_;
};

}  // namespace cardioid
