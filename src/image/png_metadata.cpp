/*
 * Makes the texts that go with a picture in its PNG, reads a strip's rows back, and judges whether
 * a parameter file can hold a region's text. That judgement compares decimal texts, since
 * different decimal numbers can share one double. EachNumber pairs each number with its double and
 * that double's NumberText, and ValueOf brings both texts to one comparable form.
 */
#include "image/png_metadata.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>

#include "state/number_rule.h"
#include "state/number_text.h"

namespace cardioid {

std::string RegionText(const std::array<double, 3>& region) {
  std::string text;
  for (const double value : region) {
    const std::string number = NumberText(value);
    const std::size_t first = number.find_first_not_of(' ');
    const std::size_t last = number.find_last_not_of(' ');
    if (!text.empty()) text += ',';
    text += number.substr(first, last - first + 1);
  }
  return text;
}

namespace {

// A decimal number as sign, digits without leading or trailing zeros, and
// the power of ten of the last digit; zero has no digits.
struct DecimalValue {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
  // Equal fields mean equal values only because ValueOf strips the outer zeros: 2.5 and 2.50 both
  // become digits 25, exponent -1.
  bool operator==(const DecimalValue&) const = default;
};

DecimalValue ValueOf(std::string_view number) {
  DecimalValue value;
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '-' || number[i] == '+')) {
    value.negative = number[i] == '-';
    ++i;
  }
  long long after_point = 0;
  bool point = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      value.digits += c;
      if (point) ++after_point;
    } else {
      break;
    }
  }
  long long power = 0;
  // from_chars takes a minus sign but no plus, so a plus is stepped over; where it finds no
  // number, power stays 0.
  if (i + 1 < number.size()) {
    // An exponent: E or D, an optional sign, at most seven digits.
    std::from_chars(number.data() + i + 1 + (number[i + 1] == '+'), number.data() + number.size(),
                    power);
  }
  const std::size_t first = value.digits.find_first_not_of('0');
  // Zero drops its sign and exponent, so that 0, -0 and 0E5 compare equal.
  if (first == std::string::npos) return {};
  const std::size_t last = value.digits.find_last_not_of('0');
  // Digits after the point lower the exponent and stripped trailing zeros raise it: 2.50E3 has
  // digits 250, so 3 - 2 + 1 gives 25 with exponent 2, which is 2500.
  value.exponent = power - after_point + static_cast<long long>(value.digits.size() - 1 - last);
  value.digits = value.digits.substr(first, last - first + 1);
  return value;
}

// Whether `holds` says yes for each number of a region's text, its double,
// and the parameter file's text of that double.
bool EachNumber(std::string_view text, const std::array<double, 3>& values,
                const std::function<bool(std::string_view, double, std::string_view)>& holds) {
  constexpr std::string_view kSeparators = " \t\r\n,";
  for (const double x : values) {
    // Both searches give npos when nothing is found, which min turns into the length of what is
    // left.
    text.remove_prefix(std::min(text.find_first_not_of(kSeparators), text.size()));
    const std::size_t end = std::min(text.find_first_of(kSeparators), text.size());
    // The text form without the blanks around it: "-.5", "2.5".
    const std::string stored = NumberText(x);
    const std::size_t first = stored.find_first_not_of(' ');
    if (!holds(text.substr(0, end), x,
               std::string_view(stored).substr(first, stored.size() - 1 - first))) {
      return false;
    }
    text.remove_prefix(end);
  }
  return true;
}

// The power of ten of a decimal value's first digit.
long long Magnitude(const DecimalValue& value) {
  return value.exponent + static_cast<long long>(value.digits.size()) - 1;
}

}  // namespace

bool FitsParameterFile(std::string_view text, const std::array<double, 3>& values) {
  return EachNumber(text, values, [](std::string_view given, double, std::string_view stored) {
    return ValueOf(given) == ValueOf(stored);
  });
}

bool ParameterFileHolds(std::string_view text, const std::array<double, 3>& values) {
  constexpr std::size_t kTextDigits = 16;
  return EachNumber(text, values, [](std::string_view given, double x, std::string_view stored) {
    const DecimalValue a = ValueOf(given), b = ValueOf(stored);
    // The digits test refuses a nonzero text whose double's text is zero, and the magnitudes
    // refuse one far beyond a double's range, such as 1E400. A difference of one passes, since
    // rounding can carry into a new digit: 9.99 has magnitude 0, 10 has 1.
    return a.digits.size() <= kTextDigits && a.digits.empty() == b.digits.empty() &&
           std::llabs(Magnitude(a) - Magnitude(b)) <= 1 && NumberValue(stored) == x;
  });
}

std::string RowsText(RowRange rows, int height) {
  return std::to_string(rows.first) + ":" + std::to_string(rows.end) + "/" + std::to_string(height);
}

std::optional<std::pair<RowRange, int>> ParseRowsText(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == text.npos) return std::nullopt;
  // The 1 is a placeholder width, so that the height gets a poster's limits. The height comes
  // first because ParseRows needs it: 0:100/400 parses 1x400, then 0:100 against 400.
  const std::optional<PictureSize> size =
      ParsePosterSize("1x" + std::string(text.substr(slash + 1)));
  if (!size) return std::nullopt;
  const std::optional<RowRange> rows = ParseRows(text.substr(0, slash), size->height);
  if (!rows) return std::nullopt;
  return std::pair{*rows, size->height};
}

std::vector<PngText> PictureTexts(const Coloring& coloring,
                                  const std::optional<std::array<double, 3>>& region) {
  std::vector<PngText> texts = {{"Software", "Cardioid " CARDIOID_VERSION}};
  if (region) texts.push_back({kRegionKeyword, RegionText(*region)});
  texts.push_back({"Cardioid-Method", MethodName(coloring)});
  texts.push_back({"Cardioid-Map", MapText(coloring.map)});
  texts.push_back({"Cardioid-Adapter", AdapterName(coloring.adapter)});
  return texts;
}

}  // namespace cardioid
