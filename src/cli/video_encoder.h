#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cardioid {

// The containers a video is written in, by the output's name: H.264 in
// .mp4 and .mkv, VP9 in .webm; none for any other name.
enum class Container { Mp4, Matroska, WebM };
std::optional<Container> ContainerOf(const std::string& name);

// Encodes frames of 24-bit colour (three bytes a pixel, row by row) as
// yuv420p at `fps` frames a second, exactly, through FFmpeg's libraries, one
// frame at a time. The bytes go to a scratch file and reach `name` at Finish
// as the program's other outputs do, whole or not at all. `tags` are the
// container's metadata. Errors are fatal file errors naming `name`.
class VideoEncoder {
 public:
  VideoEncoder(const std::string& name, Container container, int width, int height, int fps,
               const std::vector<std::pair<std::string, std::string>>& tags);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  void Frame(std::span<const uint8_t> rgb);
  // After the last frame: the encoder drained, the container closed, the
  // file put in place.
  void Finish();

 private:
  struct State;
  [[noreturn]] void Fail(int error) const;
  void Drain();

  std::string name_;
  std::unique_ptr<State> state_;
};

}  // namespace cardioid
