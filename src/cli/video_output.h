#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cardioid {

// The containers a video is written in, by the output's name: H.264 in
// .mp4 and .mkv, VP9 in .webm; none for any other name.
enum class Container { Mp4, Matroska, WebM };
std::optional<Container> ContainerOf(const std::string& name);

// A video to write: its file, container, size, frame rate and metadata.
struct VideoSpec {
  std::string name;
  Container container;
  int width;
  int height;
  int fps;
  std::vector<std::pair<std::string, std::string>> tags;
};

// A video being written: frames of 24-bit colour (three bytes a pixel, row
// by row) in, the file in place at Finish, whole or not at all. Errors are
// fatal file errors naming the file.
class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual void Frame(std::span<const uint8_t> rgb) = 0;
  virtual void Finish() = 0;
};

// The encoder lives in a module of its own, cardioid-video.so, so that only
// a run that encodes loads FFmpeg's libraries; this is its entry.
struct VideoModule {
  std::unique_ptr<VideoSink> (*open)(const VideoSpec& spec);
};
inline constexpr const char* kVideoModuleSymbol = "cardioid_video_module";

// Loads the module: its entry, or why it cannot be loaded.
using VideoLoader = std::function<std::variant<const VideoModule*, std::string>()>;

}  // namespace cardioid
