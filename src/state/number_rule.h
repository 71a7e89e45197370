#pragma once

#include <array>
#include <cstddef>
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

}  // namespace cardioid
