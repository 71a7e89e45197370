/*
 * Scans typed and stored text for numbers and file names; unusable input gives 0 or an empty name
 * rather than an error. ScanNumber finds where a number ends and Convert turns just that part into
 * a double, and NumberValue and RegionValues build on it. StorableValue applies the same limits to
 * values computed elsewhere.
 */
#include "state/number_rule.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace cardioid {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Numbers are converted in the C locale whatever locale a frontend sets, so
// the point is always the decimal point.
locale_t CLocale() {
  // Created once, on first use, and kept for the life of the process.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c_locale;
}

// The nearest double of a number text of digits, point, sign and "e".
double Convert(const std::string& number) {
  const locale_t c_locale = CLocale();
  const double value = c_locale != locale_t{} ? strtod_l(number.c_str(), nullptr, c_locale)
                                              : strtod(number.c_str(), nullptr);
  // An overflowing text converts to an infinity; the clamp keeps its sign, so "-1e999" gives
  // -DBL_MAX.
  return std::isinf(value) ? std::copysign(DBL_MAX, value) : value;
}

}  // namespace

ScannedNumber ScanNumber(std::string_view text) {
  std::size_t i = 0;
  const auto take = [&](std::string_view set) {
    const bool found = i < text.size() && set.find(text[i]) != std::string_view::npos;
    if (found) ++i;
    return found;
  };
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - from;
  };

  take("+-");
  std::size_t mantissa_digits = digits();
  if (take(".")) mantissa_digits += digits();
  if (mantissa_digits == 0) return {};
  std::size_t end = i;
  const std::size_t exponent_mark = i;
  if (take("EeDd")) {
    take("+-");
    // An exponent mark counts only with digits after it: "2E+" leaves end at 1 and yields 2, with
    // "E+" not taken.
    if (digits() > 0) end = i;
  }

  std::string number(text.substr(0, end));
  // The C conversion does not know "D" as an exponent mark, so "1D3" is converted as "1e3", which
  // is 1000.
  if (end > exponent_mark) number[exponent_mark] = 'e';
  return {Convert(number), end};
}

double NumberValue(std::string_view text) {
  return ScanNumber(text).value;
}

double StorableValue(double x) {
  if (std::isnan(x)) return 0;
  if (std::isinf(x)) return std::copysign(DBL_MAX, x);
  return x;
}

std::array<double, 3> RegionValues(std::string_view line) {
  const auto skip = [&line](std::size_t pos, std::string_view set) {
    // Stopping at the line's size keeps the later substr calls in range when only skipped
    // characters remain.
    return std::min(line.find_first_not_of(set, pos), line.size());
  };
  std::array<double, 3> values{};
  std::size_t pos = 0;
  for (double& value : values) {
    pos = skip(pos, " \t\n");
    const ScannedNumber number = ScanNumber(line.substr(pos));
    value = number.value;
    pos = skip(pos + number.length, " ");
    if (pos < line.size() && line[pos] == ',') ++pos;
  }
  return values;
}

std::string WorkFileName(std::string_view entered) {
  const std::size_t start = entered.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {};
  std::string_view name = entered.substr(start);
  if (name.front() == '"') {
    name.remove_prefix(1);
    return std::string(name.substr(0, name.find('"')));
  }
  return std::string(name.substr(0, name.find(',')));
}

}  // namespace cardioid
