#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "image/npy_stream.h"

namespace cardioid {

class ExrMemory;

// Writes pixels as an OpenEXR image row by row, one channel for each of
// `channels`: "count" (UINT), "smooth" (FLOAT: OpenEXR has no 64-bit
// type) and "de" (FLOAT), ZIP-compressed scan lines, row 0 the picture's top row. OpenEXR
// goes back to the file's start for its table of lines, so the file is made
// in memory and handed to `sink` whole by Finish.
class ExrStream {
 public:
  using Sink = std::function<void(const uint8_t* data, std::size_t size)>;

  ExrStream(int width, int height, std::vector<NpyChannel> channels, Sink sink);
  ~ExrStream();
  ExrStream(const ExrStream&) = delete;
  ExrStream& operator=(const ExrStream&) = delete;

  // The next row, `width` counts, and as many smooth counts and distances
  // when they are channels.
  void WriteRow(std::span<const uint32_t> counts, std::span<const double> smooth = {},
                std::span<const float> distance = {});
  // After the last row: the whole file to the sink.
  void Finish();

 private:
  std::vector<NpyChannel> channels_;
  Sink sink_;
  std::unique_ptr<ExrMemory> memory_;
  std::vector<float> smooth_;
};

}  // namespace cardioid
