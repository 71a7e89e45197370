/*
 * Formats doubles as text in two forms, free (NumberText) and fixed-width (NumericField). Apart
 * from zero and the whole numbers that Digits prints directly, both work on the decimal digits
 * Round16 takes from printf, so later steps place the point, strip zeros or round again on
 * characters, not on binary values. NumericField falls back to NumberText when a value does not
 * fit.
 */
#include "state/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cardioid {

namespace {

// A positive finite magnitude rounded to 16 significant digits (ties to
// even, as printf rounds the exact binary value): d1 ... d16 and the power
// of ten of d1.
struct Decimal {
  std::string digits;
  int exponent;
};

Decimal Round16(double magnitude) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15e", magnitude);
  const std::string text = buffer;
  const auto e = text.find('e');
  // The text looks like "2.500000000000000e+00": one digit, the point, fifteen digits, then the
  // exponent. So 2.5 gives the digits "2500000000000000" and the exponent 0.
  return {text.substr(0, 1) + text.substr(2, e - 2), std::atoi(text.c_str() + e + 1)};
}

std::string StripTrailingZeros(std::string digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

std::string Digits(double magnitude) {
  if (magnitude == 0) return "0";
  // Whole numbers below 1e16 have at most 16 digits, so they print exactly and need no rounding.
  if (magnitude < 1e16 && magnitude == std::floor(magnitude)) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%.0f", magnitude);
    return buffer;
  }
  const Decimal d = Round16(magnitude);
  const std::string digits = StripTrailingZeros(d.digits);
  if (d.exponent == -1) return "." + digits;
  if (d.exponent >= 0 && d.exponent <= 15) {
    const std::size_t whole = static_cast<std::size_t>(d.exponent) + 1;
    // Zeros stripped from the whole part must come back: 1000000000000000.125 rounds to the digit
    // "1" with exponent 15 and gets fifteen zeros.
    if (digits.size() <= whole) return digits + std::string(whole - digits.size(), '0');
    return digits.substr(0, whole) + "." + digits.substr(whole);
  }
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%03d", d.exponent < 0 ? '-' : '+',
                std::abs(d.exponent));
  std::string text(1, digits[0]);
  if (digits.size() > 1) text.append(".").append(digits, 1);
  return text.append(exponent);
}

// Adds one to a string of decimal digits.
std::string Increment(std::string digits) {
  // The carry runs left through the nines: "199" becomes "200". The loop runs out only when every
  // digit is a nine, as when "99" becomes "100".
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return digits;
    }
    *it = '0';
  }
  return "1" + digits;
}

}  // namespace

std::string NumberText(double x) {
  std::string sign = x < 0 ? "-" : " ";
  if (std::isnan(x)) return " NAN ";
  if (std::isinf(x)) return sign + "INF ";
  return sign.append(Digits(std::fabs(x))).append(" ");
}

std::string NumericField(double x, int digits) {
  constexpr int kDecimals = 6;
  const auto overflow = [&] {
    const std::string text = NumberText(x);
    // Skips the blank that stands for a plus sign, so 123.5 in a field of two digits gives "%123.5
    // ".
    return std::string("%").append(text, text[0] == ' ' ? 1 : 0);
  };
  if (!std::isfinite(x)) return overflow();

  // The value's 16-digit decimal form as whole and fraction digits.
  std::string whole = "0";
  std::string fraction;
  if (x != 0) {
    const Decimal d = Round16(std::fabs(x));
    if (d.exponent >= 0) {
      const std::size_t n = static_cast<std::size_t>(d.exponent) + 1;
      whole = d.digits.size() >= n ? d.digits.substr(0, n)
                                   : d.digits + std::string(n - d.digits.size(), '0');
      if (d.digits.size() > n) fraction = d.digits.substr(n);
    } else {
      // For example, 0.05 has exponent -2, so one zero goes before its digits.
      fraction = std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    }
  }
  // The seventh fraction digit must exist, even for 0, because it decides the rounding.
  fraction.resize(std::max<std::size_t>(fraction.size(), kDecimals + 1), '0');

  // Six decimals, halves away from zero.
  std::string scaled = whole + fraction.substr(0, kDecimals);
  // Whole and fraction digits are joined so that a carry can cross the point: 9.9999996 becomes
  // 10.000000.
  if (fraction[kDecimals] >= '5') scaled = Increment(scaled);
  std::string integer = scaled.substr(0, scaled.size() - kDecimals);
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));

  const std::string text =
      (x < 0 ? "-" : "") + integer + "." + scaled.substr(scaled.size() - kDecimals);
  // A minus sign uses one of the places before the point: with two digits, -1.5 fits and -12.5
  // overflows.
  if (static_cast<int>(text.size()) - (kDecimals + 1) > digits) return overflow();
  return std::string(static_cast<std::size_t>(digits + kDecimals + 1) - text.size(), ' ') + text;
}

}  // namespace cardioid
