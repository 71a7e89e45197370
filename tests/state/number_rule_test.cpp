/*
 * Checks how text becomes numbers, from a single scan up to a typed region line and a parameter
 * file. ScanNumber finds the longest number at the start of a text, and NumberValue gives the
 * nearest double, held within the finite range. RegionValues and ReadParameterValues each produce
 * three values but divide their input differently, so the same text can give different results.
 * StorableValue and NumberText form the writing side, which has to agree with the reader.
 */
#include "state/number_rule.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "state/number_text.h"
#include "state/parameter_file.h"

namespace cardioid {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberRule, LongestPrefixThatFormsANumber) {
  struct Case {
    const char* text;
    double value;
    std::size_t length;
  };
  // An exponent counts only with at least one digit, so "1e+x" gives 1 with length 1. Length 0
  // means that no number was found, unlike "0x10", which gives 0 with length 1. Leading blanks are
  // not skipped here, so " 1" finds nothing.
  for (const Case& c : {
           Case{"2.5", 2.5, 3},
           Case{"-0.75", -0.75, 5},
           Case{".5", 0.5, 2},
           Case{"-.75 ", -0.75, 4},
           Case{"+2", 2, 2},
           Case{"5.", 5, 2},
           Case{"1.2.3", 1.2, 3},
           Case{"12abc", 12, 2},
           Case{"1E5", 1e5, 3},
           Case{"1d5", 1e5, 3},
           Case{"-2.5D-3,", -2.5e-3, 7},
           Case{"1e", 1, 1},
           Case{"1E+", 1, 1},
           Case{"1e+x", 1, 1},
           Case{"0x10", 0, 1},
           Case{"007", 7, 3},
           Case{"abc", 0, 0},
           Case{"", 0, 0},
           Case{".", 0, 0},
           Case{"-", 0, 0},
           Case{"+.e5", 0, 0},
           Case{" 1", 0, 0},
           Case{"inf", 0, 0},
           Case{"nan", 0, 0},
           Case{"E5", 0, 0},
       }) {
    const ScannedNumber n = ScanNumber(c.text);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.length, c.length) << c.text;
  }
}

TEST(NumberRule, NearestDoubleAndSaturation) {
  struct Case {
    const char* text;
    double value;
  };
  // 9007199254740993 lies halfway between two doubles and goes to the even one; a single nonzero
  // digit far behind the point lifts it to the upper one, so no digit may be dropped. The 16-digit
  // text of DBL_MAX is above DBL_MAX and would round to infinity without the limit. The exponent
  // of twenty nines does not fit any built-in integer.
  for (const Case& c : {
           Case{"0.1", 0.1},
           Case{"9007199254740993", 9007199254740992.0},  // a tie: to even
           Case{"9007199254740993.0000000000000000000001", 9007199254740994.0},
           Case{"2.2250738585072011e-308", 2.2250738585072011e-308},
           Case{"4.940656458412465E-324", std::numeric_limits<double>::denorm_min()},
           Case{"1e-400", 0.0},
           Case{"1.797693134862316E+308", DBL_MAX},  // DBL_MAX's own 16-digit text
           Case{"1e309", DBL_MAX},
           Case{"-1D99999999999999999999", -DBL_MAX},
           Case{"0e99999999", 0.0},
       }) {
    EXPECT_EQ(NumberValue(c.text), c.value) << c.text;
  }
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of a vanished negative number needs its own
  // check.
  EXPECT_TRUE(std::signbit(NumberValue("-1e-400")));
}

// The text of a value as stored reads back, through the file reader, to a
// value with the same text: the file holds what the program uses.
TEST(NumberRule, EveryValueWrittenReadsBack) {
  for (const double x : {0.0, -0.0, 1.0 / 3, -0.75, 1e300, DBL_MAX, -DBL_MAX, DBL_MIN,
                         std::numeric_limits<double>::denorm_min(), kInf, -kInf, kNaN}) {
    const double stored = StorableValue(x);
    ASSERT_TRUE(std::isfinite(stored)) << x;
    const std::string line = NumberText(stored) + "\r\n";
    // The reader gives nothing for fewer than three values, so the line is repeated three times.
    const auto values = ReadParameterValues(line + line + line);
    ASSERT_TRUE(values) << x;
    // Texts are compared, not values: 16 digits do not name every double, and -0.0 comes back as
    // 0, but the text must stay the same.
    for (const double v : *values) EXPECT_EQ(NumberText(v), NumberText(stored)) << x;
  }
  EXPECT_EQ(StorableValue(kInf), DBL_MAX);
  EXPECT_EQ(StorableValue(-kInf), -DBL_MAX);
  EXPECT_EQ(StorableValue(kNaN), 0);
  EXPECT_EQ(StorableValue(-2.5), -2.5);
}

TEST(RegionValues, FieldsCommasAndBlanks) {
  struct Case {
    const char* line;
    std::array<double, 3> values;
  };
  // A comma or blanks may separate fields, yet neither is needed: "1.2.3" gives 1.2, then .3, then
  // 0 for the missing field. An empty field is 0 and the scan goes on, as in "1,,3". Other text
  // stops it, so "1x,2,3" leaves the last two at 0. A fourth field is ignored.
  for (const Case& c : {
           Case{"-0.75, 0.1, 2.5", {-0.75, 0.1, 2.5}},
           Case{"1,,3", {1, 0, 3}},
           Case{"1", {1, 0, 0}},
           Case{"abc", {0, 0, 0}},
           Case{"abc,5,6", {0, 0, 0}},
           Case{"1 2 3", {1, 2, 3}},
           Case{"  1 ,  -.5D1 ,7 8", {1, -5, 7}},
           Case{",2,3", {0, 2, 3}},
           Case{"1,2,3,4", {1, 2, 3}},
           Case{"1x,2,3", {1, 0, 0}},
           // A partial exponent is no part of the number, and what it leaves
           // behind stops the fields after it.
           Case{"1e 2 3", {1, 0, 0}},
           Case{"1D-3 1e+3 1e+", {1e-3, 1000, 1}},
           Case{"- 1 2", {0, 0, 0}},
           Case{"1-2-3", {1, -2, -3}},
           Case{"1.2.3", {1.2, 0.3, 0}},
           Case{"", {0, 0, 0}},
           Case{"1e999,-1e999,1e-999", {DBL_MAX, -DBL_MAX, 0}},
       }) {
    EXPECT_EQ(RegionValues(c.line), c.values) << c.line;
  }
}

TEST(WorkFileName, NameRules) {
  struct Case {
    const char* entered;
    const char* name;
  };
  // A quote opens a quoted name only as the first character after leading blanks; in a"b,c it is
  // part of the name. Inside quotes, commas and blanks are kept and the closing quote may be
  // missing. Without quotes a comma ends the name, but trailing blanks stay.
  for (const Case& c : {
           Case{"test", "test"},
           Case{"   abc", "abc"},
           Case{" \t\nabc", "abc"},
           Case{"abc  ", "abc  "},
           Case{"abc,def", "abc"},
           Case{",abc", ""},
           Case{"\"  a,b\"", "  a,b"},
           Case{"  \"a,b", "a,b"},
           Case{"\"ab\"cd", "ab"},
           Case{"a\"b,c", "a\"b"},
           Case{"\"\"", ""},
           Case{"", ""},
           Case{"    ", ""},
       }) {
    EXPECT_EQ(WorkFileName(c.entered), c.name) << c.entered;
  }
}

TEST(ReadParameterValues, DelimitersAndEnd) {
  const std::string ones(300, '1');
  struct Case {
    std::string bytes;
    std::optional<std::array<double, 3>> values;
  };
  using V = std::array<double, 3>;
  // Fields are cut out first and converted one by one, so "abc,1x,z" gives 0, 1, 0 where a typed
  // line would give zeros. A field ends after 255 characters: 300 ones become 255 and 45, and the
  // 2 is the third value. The literals are split behind \x1a because a digit right after it would
  // be read as part of the escape.
  for (const Case& c : {
           Case{"-.75 \r\n .1 \r\n 2.5 \r\n", V{-0.75, 0.1, 2.5}},
           Case{"-0.75,0.1,2.5", V{-0.75, 0.1, 2.5}},
           Case{"-0.75 0.1   2.5\r\n", V{-0.75, 0.1, 2.5}}, Case{"1 \t, 2\t,3", V{1, 2, 3}},
           Case{"1\n\r\n\n2\r\n\n3", V{1, 2, 3}}, Case{"abc,1x,z", V{0, 1, 0}},
           Case{"1\r2\r3\r", V{1, 2, 3}},
           // The number rule passes tabs before a number, as in a typed line.
           Case{"\t1,\t\t2\r\n\t-3", V{1, 2, -3}},
           // A carriage return passes only the line feeds after it: the empty
           // line is a value of its own.
           Case{"1\r\n\r\n2\r\n3\r\n", V{1, 0, 2}}, Case{"1,,3", V{1, 0, 3}},
           Case{"\x1a"
                "1,2,3",
                std::nullopt},
           Case{"1,2,3\x1a"
                "4",
                V{1, 2, 3}},
           Case{ones + ",2",
                V{std::stod(std::string(255, '1')), std::stod(std::string(45, '1')), 2}},
           Case{"", std::nullopt}, Case{"1\r\n2\r\n", std::nullopt}, Case{"1,2,   ", std::nullopt},
           Case{"1,2\x1a"
                "3",
                std::nullopt},  // Ctrl-Z ends the file
       }) {
    EXPECT_EQ(ReadParameterValues(c.bytes), c.values) << c.bytes.substr(0, 20);
  }
}

}  // namespace
}  // namespace cardioid
