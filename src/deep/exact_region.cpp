/*
 * Splits a text into three decimal numbers and keeps them as strings, so that no digit is lost
 * before a precision is chosen. ParseExactRegion eats the text from the front: NumberLength
 * measures the number standing there and bounds its power of ten, and the caller then checks the
 * digit count, copies the number and drops it. Refusals are thrown as InputError. SetDecimal is
 * the later step that rounds such a string into an MPFR number.
 */
#include "deep/exact_region.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace cardioid::deep {

namespace {

constexpr std::string_view kSpace = " \t\r\n";

// The cast matters: std::isdigit is undefined for a negative char other than EOF.
bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The power of ten of a mantissa's first digit that is not 0: 0 for "1.5",
// 2 for "123", -3 for ".00123"; none for a mantissa of zeros.
std::optional<long> LeadingPower(std::string_view whole, std::string_view fraction) {
  if (const std::size_t at = whole.find_first_not_of('0'); at != whole.npos) {
    return static_cast<long>(whole.size() - at) - 1;
  }
  if (const std::size_t at = fraction.find_first_not_of('0'); at != fraction.npos) {
    return -static_cast<long>(at) - 1;
  }
  return std::nullopt;
}

// The length of the number at the start of `text` by the number rule; 0 when
// none starts there. Counts its mantissa digits and checks that its value's
// power of ten is within the bound, however its digits place the point.
std::size_t NumberLength(std::string_view text, std::size_t& digits) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const std::string_view whole = text.substr(mantissa, i - mantissa);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t point = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fraction = text.substr(point, i - point);
  }
  digits = whole.size() + fraction.size();
  if (digits == 0) return 0;
  const auto beyond = [] {
    return InputError("has a number with an exponent beyond " + std::to_string(kMaxExponent));
  };
  long exponent = 0;
  // An exponent letter without digits after it is not consumed: "1e" gives length 1, and the
  // caller then refuses the "e" left over.
  if (i < text.size() && std::string_view("eEdD").find(text[i]) != std::string_view::npos) {
    std::size_t j = i + 1;
    const bool negative = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t first = j;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j > first) {
      const std::string_view power = text.substr(first, j - first);
      // For an exponent of zeros only, find_first_not_of gives npos; the minimum turns that into
      // the full size, so the exponent stays 0.
      const std::size_t leading = std::min(power.find_first_not_of('0'), power.size());
      // Past 7 digits no mantissa of kMaxDigits brings it back within the bound.
      if (power.size() - leading > 7) throw beyond();
      if (power.size() > leading) exponent = std::stol(std::string(power.substr(leading)));
      if (negative) exponent = -exponent;
      i = j;
    }
  }
  const std::optional<long> lead = LeadingPower(whole, fraction);
  // The bound is on the value, not the written exponent: "0.00123e5" has -3 + 5 = 2. A zero
  // mantissa has no leading digit, so its exponent alone is bounded.
  const long value_power = lead ? exponent + *lead : exponent;
  if (value_power > kMaxExponent || value_power < -kMaxExponent) throw beyond();
  return i;
}

// Looks at the mantissa alone, so "0e5" is zero despite the 5.
bool IsZero(const std::string& number) {
  const std::string_view mantissa =
      std::string_view(number).substr(0, number.find_first_of("eEdD"));
  return mantissa.find_first_of("123456789") == std::string_view::npos;
}

}  // namespace

ExactRegion ParseExactRegion(std::string_view text) {
  const auto skip_space = [&text] {
    text.remove_prefix(std::min(text.find_first_not_of(kSpace), text.size()));
  };
  std::vector<std::string> numbers;
  for (int i = 0; i < 3; ++i) {
    skip_space();
    // Only one comma is skipped; at a second one NumberLength returns 0 and the text is refused.
    if (i > 0 && text.starts_with(',')) {
      text.remove_prefix(1);
      skip_space();
    }
    std::size_t digits = 0;
    const std::size_t length = NumberLength(text, digits);
    if (length == 0) throw InputError("is not three numbers: cx, cy and Height");
    if (digits > kMaxDigits) {
      throw InputError("has a number of " + std::to_string(digits) + " digits, more than " +
                       std::to_string(kMaxDigits));
    }
    numbers.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
    // Without this, "1-2" would be read as the two numbers 1 and -2.
    if (!text.empty() && kSpace.find(text.front()) == kSpace.npos && text.front() != ',') {
      throw InputError("is not three numbers: cx, cy and Height");
    }
  }
  skip_space();
  if (!text.empty()) throw InputError("is not three numbers: cx, cy and Height");
  ExactRegion region{numbers[0], numbers[1], numbers[2]};
  if (region.height.starts_with('-') || IsZero(region.height)) {
    throw InputError("has a Height that is not above 0");
  }
  return region;
}

// MPFR takes "e" but not "d" as a base 10 exponent mark, so "1.5D-3" is passed as "1.5e-3".
void SetDecimal(mpfr_ptr x, const std::string& text) {
  std::string plain = text;
  std::replace(plain.begin(), plain.end(), 'd', 'e');
  std::replace(plain.begin(), plain.end(), 'D', 'e');
  mpfr_set_str(x, plain.c_str(), 10, MPFR_RNDN);
}

}  // namespace cardioid::deep
