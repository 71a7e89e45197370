#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace cardioid {

// What a NumPy file may hold of each pixel: its count (uint32), its smooth
// count (float64) and its distance estimate in pixels (float32).
enum class NpyChannel { Count, Smooth, Distance };

// A channel's name, as the list and the files (a field, an EXR channel) spell it.
const char* ChannelName(NpyChannel channel);

// The channels of a list of "count", "smooth" and "de" (each once, in any
// order, joined by commas); empty for any other text.
std::vector<NpyChannel> ParseNpyChannels(std::string_view text);

// Writes pixels as a NumPy array file row by row: shape (height, width), row
// 0 the picture's top row, little-endian. One channel is a plain array of
// its dtype (uint32 counts, as by default, or float64 smooth counts); more
// are a structured array with a field of each name in the order given:
// [('count', '<u4'), ('smooth', '<f8'), ('de', '<f4')].
class NpyStream {
 public:
  using Sink = std::function<void(const uint8_t* data, std::size_t size)>;

  NpyStream(int width, int height, Sink sink);
  NpyStream(int width, int height, std::vector<NpyChannel> channels, Sink sink);
  // The next row, `width` counts, and as many smooth counts and distances
  // when they are channels.
  void WriteRow(std::span<const uint32_t> counts, std::span<const double> smooth = {},
                std::span<const float> distance = {});

 private:
  std::vector<NpyChannel> channels_;
  Sink sink_;
  std::vector<uint8_t> bytes_;
};

}  // namespace cardioid
