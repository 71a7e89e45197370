#include "image/npy_stream.h"

#include <string>

namespace cardioid {

NpyStream::NpyStream(int width, int height, Sink sink) : sink_(std::move(sink)) {
  std::string header = "{'descr': '<u4', 'fortran_order': False, 'shape': (" +
                       std::to_string(height) + ", " + std::to_string(width) + "), }";
  // Magic, version 1.0, the header's length, the header: a multiple of 64
  // bytes in all, the header padded with blanks and ended by a line feed.
  constexpr std::size_t kPrefix = 10;
  header.append(63 - (kPrefix + header.size()) % 64, ' ');
  header += '\n';
  std::string prefix = "\x93NUMPY\x01";
  prefix += '\0';
  prefix += static_cast<char>(header.size() & 0xFF);
  prefix += static_cast<char>(header.size() >> 8);
  const std::string all = prefix + header;
  sink_(reinterpret_cast<const uint8_t*>(all.data()), all.size());
}

void NpyStream::WriteRow(std::span<const uint32_t> counts) {
  bytes_.resize(counts.size() * 4);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    for (int b = 0; b < 4; ++b) bytes_[i * 4 + b] = static_cast<uint8_t>(counts[i] >> (8 * b));
  }
  sink_(bytes_.data(), bytes_.size());
}

}  // namespace cardioid
