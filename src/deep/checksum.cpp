#include "deep/checksum.h"

namespace cardioid::deep {

uint64_t Checksum::Mixed(uint64_t state, uint64_t word) {
  // An odd multiplier and a shift that folds the high bits down: for a fixed
  // word each is one to one on the state, and for a fixed state on the word.
  state = (state ^ word) * 0x9e3779b97f4a7c15;
  return state ^ (state >> 29);
}

void Checksum::Add(std::span<const uint8_t> bytes) {
  std::size_t k = 0;
  for (; k < bytes.size() && count_ % 8 != 0; ++k, ++count_) {
    pending_ |= uint64_t{bytes[k]} << (8 * (count_ % 8));
    if (count_ % 8 == 7) {
      state_ = Mixed(state_, pending_);
      pending_ = 0;
    }
  }
  for (; k + 8 <= bytes.size(); k += 8, count_ += 8) {
    uint64_t word = 0;
    for (int b = 0; b < 8; ++b) word |= uint64_t{bytes[k + b]} << (8 * b);
    state_ = Mixed(state_, word);
  }
  for (; k < bytes.size(); ++k, ++count_) pending_ |= uint64_t{bytes[k]} << (8 * (count_ % 8));
}

uint64_t Checksum::Value() const {
  // A last round spreads the length's bits over all of the value.
  return Mixed(Mixed(Mixed(state_, pending_), count_), 0);
}

}  // namespace cardioid::deep
