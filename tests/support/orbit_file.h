#pragma once

// Saved reference orbits in memory, for the tests and the fuzzer: read as a
// file is, in pieces, and sealed again after a change, so that a test can
// make a file that lies in its header but not in its checksum.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "deep/checksum.h"
#include "deep/deep_render.h"

namespace cardioid::testing {

// Reads `bytes`, which must outlive the reader.
inline deep::OrbitReader ReaderOf(std::span<const uint8_t> bytes) {
  auto at = std::make_shared<std::size_t>(0);
  return {bytes.size(), [bytes, at](std::span<uint8_t> out) {
            if (bytes.size() - *at < out.size()) throw deep::InputError("it ends too soon");
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*at), out.size(), out.begin());
            *at += out.size();
          }};
}

// The saved orbit of `bytes` for the view, at the precisions it makes.
inline deep::DeepPicture LoadOrbit(const deep::DeepView& view, std::span<const uint8_t> bytes) {
  return deep::DeepPicture::Load(view, deep::Tries(view), ReaderOf(bytes));
}

// The bytes with their last eight the checksum of all before them.
inline std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
  if (bytes.size() < 8) return bytes;
  deep::Checksum sum;
  sum.Add(std::span(bytes).first(bytes.size() - 8));
  const uint64_t value = sum.Value();
  for (int b = 0; b < 8; ++b) bytes[bytes.size() - 8 + b] = static_cast<uint8_t>(value >> (8 * b));
  return bytes;
}

}  // namespace cardioid::testing
