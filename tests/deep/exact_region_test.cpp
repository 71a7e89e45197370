// Regions of any length read in full, and the refusals of bad ones.
#include "deep/exact_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cardioid::deep {
namespace {

// The text mixes a leading space, a comma between spaces, two spaces with no comma and a closing
// newline, so the separators must go while 500 sevens, far more than a double holds, stay.
// Comparing strings also pins the spelling: no 0 is put before the point, and the D stays a D.
TEST(ExactRegion, KeepsEveryDigitAsGiven) {
  const std::string digits(500, '7');
  const ExactRegion region = ParseExactRegion(" -1." + digits + " , ." + digits + "  8D-114\n");
  EXPECT_EQ(region.cx, "-1." + digits);
  EXPECT_EQ(region.cy, "." + digits);
  EXPECT_EQ(region.height, "8D-114");
  EXPECT_EQ(region.Text(), "-1." + digits + ",." + digits + ",8D-114");
}

TEST(ExactRegion, RefusesWhatIsNotARegion) {
  const struct {
    std::string text;
    // A part of the error's message, which tells refusals apart: .01e-999999 is 1e-1000001 and
    // 10e1000000 is 1e1000001, each one past the bound.
    std::string why;
  } cases[] = {
      {"0,0,0", "above 0"},
      {"0,0,-1", "above 0"},
      {"0,0,0e5", "above 0"},
      {"0,0", "not three numbers"},
      {"0,0,1,2", "not three numbers"},
      {"0,0,nan", "not three numbers"},
      {"0,0,inf", "not three numbers"},
      {"0,,0,1", "not three numbers"},
      {"0x1,0,1", "not three numbers"},
      {"1e,0,1", "not three numbers"},
      {"0,0,1e-1000001", "with an exponent beyond 1000000"},
      // The bound is the value's: zeros before the first digit and digits
      // before the point move it.
      {"0,0,0." + std::string(99990, '0') + "1e-1000000", "with an exponent beyond 1000000"},
      {"0,0,.01e-999999", "with an exponent beyond 1000000"},
      {"10e1000000,0,1", "with an exponent beyond 1000000"},
      {"0,-" + std::string(99999, '9') + "e999999,1", "with an exponent beyond 1000000"},
      {"0,0,1e-00000001000001", "with an exponent beyond 1000000"},
      {"0,0,1e-99999999", "with an exponent beyond 1000000"},
      {"0," + std::string(100001, '1') + ",1", "of 100001 digits, more than 100000"},
  };
  for (const auto& c : cases) {
    try {
      ParseExactRegion(c.text);
      // Reached only when the parser returns; an exception other than InputError leaves the loop
      // and fails the test.
      ADD_FAILURE() << c.text.substr(0, 40) << " was taken";
    } catch (const InputError& error) {
      EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos)
          << c.text.substr(0, 40) << ": " << error.what();
    }
  }
  // Values right at the bounds: 100000 digits pass, 0.1e-999999 is 1e-1000000, and 1000 ones lead
  // at 10^999, so e-1000999 brings them to 1.11e-1000000.
  for (const std::string& within :
       std::vector<std::string>{"0," + std::string(100000, '1') + ",1e-1000000", "0,0,0.1e-999999",
                                "0,0,00000.00100e-999997", "9.9e1000000,0,1",
                                "0,0," + std::string(1000, '1') + "e-1000999"}) {
    EXPECT_NO_THROW(ParseExactRegion(within)) << within.substr(0, 40);
  }
}

}  // namespace
}  // namespace cardioid::deep
