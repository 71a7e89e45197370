/*
 * Checks the two ways a double is written as text, free form by NumberText and fixed columns by
 * NumericField. Both start from at most 16 significant digits, so a digit beyond those is lost
 * before a field is rounded to its six decimals. A value too wide for its field falls back to the
 * free form behind a "%" and is never cut.
 */
#include "state/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cardioid {
namespace {

TEST(NumberText, Examples) {
  struct Case {
    double x;
    const char* text;
  };
  // A blank stands in the sign's place for values that are not negative, one more follows the
  // number, and the zero before the point is dropped. Values below .1 take the exponent form, so
  // 0.05 is 5E-002, and so does 1e16, whose 17 digits are one too many. Exponents have three
  // digits.
  for (const Case& c : {
           Case{2.5, " 2.5 "},
           Case{-0.5, "-.5 "},
           Case{0, " 0 "},
           Case{-0.0, " 0 "},
           Case{1.0 / 3, " .3333333333333333 "},
           Case{0.05, " 5E-002 "},
           Case{0.1, " .1 "},
           Case{100, " 100 "},
           Case{-1.5e20, "-1.5E+020 "},
           Case{2e-7, " 2E-007 "},
           Case{-0.75, "-.75 "},
           Case{123.456789, " 123.456789 "},
           Case{9999999999999998, " 9999999999999998 "},
           Case{1e16, " 1E+016 "},
           Case{1234567890123456.5, " 1234567890123456 "},  // 16 digits, tie to even
           Case{1e15 + 0.5, " 1000000000000000 "},
           Case{-2.0 / 3, "-.6666666666666666 "},
           Case{20.0 / 3, " 6.666666666666667 "},
           Case{std::numeric_limits<double>::max(), " 1.797693134862316E+308 "},
           Case{std::numeric_limits<double>::denorm_min(), " 4.940656458412465E-324 "},
           Case{0x1p-24, " 5.960464477539062E-008 "},  // exactly ...0625: the tie goes to even
           Case{999999999999999.9, " 999999999999999.9 "},
           Case{1e15, " 1000000000000000 "},
           Case{0.09999999999999999, " 9.999999999999999E-002 "},  // just below .1
           Case{-1e-5, "-1E-005 "},
           Case{123456789012345678.0, " 1.234567890123457E+017 "},
       }) {
    EXPECT_EQ(NumberText(c.x), c.text) << c.x;
  }
}

TEST(NumericField, ExamplesAndOverflow) {
  struct Case {
    double x;
    // Places before the point, with the sign counted among them: with 2, both 99 and -9 fit, but
    // 100 and -12.5 do not. A field that fits is digits + 7 characters wide.
    int digits;
    const char* text;
  };
  // Rounding comes before the fit is decided: 99.9999995 would become 100.000000, which needs
  // three places, so it overflows. -9.9999995 is 9.999999499999999 in 16 digits, rounds down and
  // fits.
  for (const Case& c : {
           Case{-0.75, 2, "-0.750000"},
           Case{0.1, 2, " 0.100000"},
           Case{0, 2, " 0.000000"},
           Case{2.5, 3, "  2.500000"},
           Case{-0.5, 2, "-0.500000"},
           Case{-12.5, 2, "%-12.5 "},
           Case{123.456789, 2, "%123.456789 "},
           Case{100, 2, "%100 "},
           Case{99.9999994, 2, "99.999999"},
           Case{99.9999995, 2, "%99.9999995 "},
           Case{-9.9999994, 2, "-9.999999"},
           Case{-9.9999995, 2, "-9.999999"},  // 16 digits: 9.999999499999999
           Case{-9.99999951, 2, "%-9.99999951 "},
           Case{0.5000005, 2, " 0.500001"},
           Case{-0.0000004, 2, "-0.000000"},  // negative rounding to zero keeps its sign
           Case{0.0000005, 2, " 0.000001"},   // halves away from zero
           Case{-0.0000005, 2, "-0.000001"},
           Case{0.1234565, 2, " 0.123457"},  // decided on the 16-digit decimal form
           Case{999.9999994, 3, "999.999999"},
           Case{-99.9999994, 3, "-99.999999"},
           Case{1e-300, 2, " 0.000000"},
           Case{1e300, 2, "%1E+300 "},
           Case{0.9999995, 2, " 1.000000"},  // rounding reaches the integer digit
           Case{-0.9999995, 2, "-1.000000"},
           Case{-9.9999996, 2, "%-9.999999600000001 "},
           Case{999.9999995, 3, "999.999999"},  // 16 digits: 999.9999994999999
           Case{-1e-300, 2, "-0.000000"},
       }) {
    EXPECT_EQ(NumericField(c.x, c.digits), c.text) << c.x;
  }
}

// Only the leading "%" is required here; the text behind it is left open.
TEST(NumericField, NonFiniteValuesUseTheOverflowForm) {
  EXPECT_EQ(NumericField(std::numeric_limits<double>::infinity(), 2)[0], '%');
  EXPECT_EQ(NumericField(std::nan(""), 2)[0], '%');
}

}  // namespace
}  // namespace cardioid
