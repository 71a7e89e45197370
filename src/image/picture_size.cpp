/*
 * Reads picture sizes and row ranges from text by splitting it at a mark and passing both halves
 * to WholeNumber, which decides what counts as a number; a misfit gives an empty result.
 */
#include "image/picture_size.h"

#include <charconv>
#include <utility>

namespace cardioid {

namespace {

// The two halves of a text around the first `mark`.
std::optional<std::pair<std::string_view, std::string_view>> SplitAt(std::string_view text,
                                                                     char mark) {
  const std::size_t at = text.find(mark);
  if (at == text.npos) return std::nullopt;
  // A second mark stays in the right half, where WholeNumber refuses it: 1x2x3 leaves 2x3.
  return std::pair{text.substr(0, at), text.substr(at + 1)};
}

// "WxH", each a whole number from 1 to max_side.
std::optional<PictureSize> SizeUpTo(std::string_view text, int max_side) {
  const auto halves = SplitAt(text, 'x');
  if (!halves) return std::nullopt;
  const auto width = WholeNumber(halves->first, 1, max_side);
  const auto height = WholeNumber(halves->second, 1, max_side);
  if (!width || !height) return std::nullopt;
  return PictureSize{*width, *height};
}

}  // namespace

std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  // Nine digits fit an int, so from_chars below cannot overflow and its result needs no check.
  // Signs and blanks are refused; leading zeros pass.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<PictureSize> ParseSize(std::string_view text) {
  return SizeUpTo(text, kMaxSide);
}

std::optional<PictureSize> ParsePosterSize(std::string_view text) {
  return SizeUpTo(text, kMaxPosterSide);
}

std::optional<RowRange> ParseRows(std::string_view text, int height) {
  const auto halves = SplitAt(text, ':');
  if (!halves) return std::nullopt;
  const auto first = WholeNumber(halves->first, 0, height - 1);
  const auto end = WholeNumber(halves->second, 1, height);
  // The end is one past the last row: for height 10, 0:10 is the whole picture, and 5:5, holding
  // no row, is refused.
  if (!first || !end || *first >= *end) return std::nullopt;
  return RowRange{*first, *end};
}

}  // namespace cardioid
