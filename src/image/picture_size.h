#pragma once

#include <optional>
#include <string_view>

namespace cardioid {

// The largest width or height of a picture the verbs write.
inline constexpr int kMaxSide = 16384;

struct PictureSize {
  int width;
  int height;
};
// "WxH", each a whole number from 1 to kMaxSide; empty for any other text.
std::optional<PictureSize> ParseSize(std::string_view text);

// Rows A to B-1 of a picture `height` rows high, from "A:B" with A < B <= height.
struct RowRange {
  int first;
  int end;
};
std::optional<RowRange> ParseRows(std::string_view text, int height);

// A whole number of decimal digits only, from low to high, as sizes, rows,
// thread counts and colour numbers are written.
std::optional<int> WholeNumber(std::string_view text, int low, int high);

}  // namespace cardioid
