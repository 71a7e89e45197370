#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace cardioid {

// Writes counts as a NumPy array file row by row: shape (height, width),
// dtype uint32 (little-endian), row 0 the picture's top row.
class NpyStream {
 public:
  using Sink = std::function<void(const uint8_t* data, std::size_t size)>;

  NpyStream(int width, int height, Sink sink);
  // The next row, `width` counts.
  void WriteRow(std::span<const uint32_t> counts);

 private:
  Sink sink_;
  std::vector<uint8_t> bytes_;
};

}  // namespace cardioid
