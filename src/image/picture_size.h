#pragma once

#include <optional>
#include <string_view>

namespace cardioid {

// The largest width or height of a picture that `export` writes and of the
// explorer's window.
inline constexpr int kMaxSide = 16384;
// The largest width or height of a render, its strips and their join: these
// are made and written a band of rows at a time, so that their memory grows
// with the width alone. 10^12 pixels at most, under 2^40.
inline constexpr int kMaxPosterSide = 1000000;

struct PictureSize {
  int width;
  int height;
};
// "WxH", each a whole number from 1 to kMaxSide; empty for any other text.
std::optional<PictureSize> ParseSize(std::string_view text);
// "WxH", each a whole number from 1 to kMaxPosterSide; empty for any other
// text.
std::optional<PictureSize> ParsePosterSize(std::string_view text);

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
