#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cardioid {

// The number rule of typed and stored numbers: the longest prefix of a text
// that forms a number (an optional sign; digits with an optional point and
// further digits, or a point and digits; then optionally "E" or "D" in either
// case, an optional sign and digits), converted to the nearest double. A
// number too large for a double gives the largest finite double of its sign,
// so that every number the program writes as text reads back.
struct ScannedNumber {
  double value = 0;
  std::size_t length = 0;  // characters taken; 0 when the text starts with no number
};
ScannedNumber ScanNumber(std::string_view text);

// The value of a text by the number rule; 0 when it starts with no number.
double NumberValue(std::string_view text);

// A value as its text form reads back by the number rule: an infinity becomes
// the largest finite double of its sign, NaN becomes 0, any other value stays.
double StorableValue(double x);

// cx, cy and Height from a typed region line. Each field skips blanks, tabs
// and line feeds, takes a number (or 0 when none is there), then passes the
// blanks and one comma behind it: "1,,3" gives 1, 0, 3; "1 2 3" gives 1, 2, 3.
std::array<double, 3> RegionValues(std::string_view line);

// The work file name from the text typed in the name box: leading blanks,
// tabs and line feeds dropped; then the text inside a leading pair of double
// quotes (to the end when the second is missing), else the text up to the
// first comma.
std::string WorkFileName(std::string_view entered);

// A stream of bytes: Peek gives the next byte, or -1 at the end; Skip passes it.
template <typename Source>
concept ByteSource = requires(Source& source) {
  { source.Peek() } -> std::convertible_to<int>;
  source.Skip();
};

// The three values of a parameter file, read from `source`. Each value skips blanks, is the
// text up to a comma, blank, carriage return or line feed (255 characters at
// most) by the number rule (which passes leading tabs), and is followed by its delimiter: blanks
// and tabs, then one comma, or a carriage return and the line feeds after it, or a line feed and
// the carriage returns and line feeds after it. A byte 26 (Ctrl-Z) ends the file. Empty when the
// file ends before the third value has begun.
template <ByteSource Source>
std::optional<std::array<double, 3>> ReadParameterValues(Source& source);

// The same, read from the bytes of a whole file.
std::optional<std::array<double, 3>> ReadParameterValues(std::string_view bytes);

template <ByteSource Source>
std::optional<std::array<double, 3>> ReadParameterValues(Source& source) {
  constexpr int kEnd = -1;
  constexpr int kCtrlZ = 26;
  constexpr std::size_t kLongestValue = 255;
  const auto peek = [&source] {
    const int c = source.Peek();
    return c == kCtrlZ ? kEnd : c;
  };
  const auto skip_while = [&](auto&& pred) {
    while (pred(peek())) source.Skip();
  };
  const auto ends_value = [](int c) {
    return c == kEnd || c == ',' || c == ' ' || c == '\r' || c == '\n';
  };

  std::array<double, 3> values{};
  for (double& value : values) {
    skip_while([](int c) { return c == ' '; });
    if (peek() == kEnd) return std::nullopt;
    std::string text;
    for (int c = peek(); !ends_value(c) && text.size() < kLongestValue; c = peek()) {
      text.push_back(static_cast<char>(c));
      source.Skip();
    }
    // The number rule passes blanks, tabs and line feeds before the number;
    // of those, only tabs can be part of a value's text.
    value = NumberValue(
        std::string_view(text).substr(std::min(text.find_first_not_of('\t'), text.size())));

    skip_while([](int c) { return c == ' ' || c == '\t'; });
    const int delimiter = peek();
    if (delimiter == ',' || delimiter == '\r' || delimiter == '\n') source.Skip();
    if (delimiter == '\r') skip_while([](int c) { return c == '\n'; });
    if (delimiter == '\n') skip_while([](int c) { return c == '\r' || c == '\n'; });
  }
  return values;
}

}  // namespace cardioid
