#pragma once

#include <cstdint>
#include <span>

namespace cardioid::deep {

// A 64-bit checksum of bytes handed over in pieces of any size, the same
// whatever the pieces: a change within any eight bytes of them that start at
// a multiple of eight always changes it (every step of it is one to one), and
// other changes all but always.
class Checksum {
 public:
  void Add(std::span<const uint8_t> bytes);
  uint64_t Value() const;

 private:
  static uint64_t Mixed(uint64_t state, uint64_t word);

  uint64_t state_ = 0x243f6a8885a308d3;
  uint64_t count_ = 0;
  uint64_t pending_ = 0;  // the bytes after the last whole eight, the first lowest
};

}  // namespace cardioid::deep
