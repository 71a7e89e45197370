// The values of the verbs' options, read one by one.
#include "rendering/command_line.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace cardioid {
namespace {

using Region = std::array<double, 3>;

// A gap between two numbers holds blanks with at most one comma among them, and blanks may also
// lead or trail. An empty place, a comma at either end, a fourth number or stray text refuses the
// whole value rather than yielding part of a region.
TEST(ParseRegion, ThreeNumbersByTheNumberRuleApartByBlanksAndOneComma) {
  struct Case {
    const char* text;
    std::optional<Region> region;
  };
  for (const Case& c : {
           // D serves as an exponent letter like E, so "1D2" is 100. Overflow is no error: 1e999
           // becomes DBL_MAX with its sign kept. An exponent without digits, as in "3e", is
           // refused.
           Case{"-0.5,0,2.5", Region{-0.5, 0, 2.5}},
           Case{"-.5 0 2.5", Region{-0.5, 0, 2.5}},
           Case{" -.5 \r\n 0 \r\n 2.5 \r\n", Region{-0.5, 0, 2.5}},  // a parameter file
           Case{"-0.5, 0, 2.5", Region{-0.5, 0, 2.5}},
           Case{"\t1D2 ,+2e-1,\t.25", Region{100, 0.2, 0.25}},
           Case{"1e999,-1e999,5", Region{DBL_MAX, -DBL_MAX, 5}},
           Case{"1,2", std::nullopt},
           Case{"1,2,3,4", std::nullopt},
           Case{"1,,2,3", std::nullopt},
           Case{"1,2,3,", std::nullopt},
           Case{",1,2,3", std::nullopt},
           Case{"1,2,x", std::nullopt},
           Case{"1,2,3x", std::nullopt},
           Case{"1,2,3e", std::nullopt},
           Case{"1;2;3", std::nullopt},
           Case{"", std::nullopt},
       }) {
    // The comparison below doesn't show the text that was parsed, so the trace adds it to a
    // failure.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRegion(c.text), c.region);
  }
}

TEST(ParseSize, WholeNumbersFromOneTo16384) {
  EXPECT_EQ(ParseSize("640x480")->width, 640);
  EXPECT_EQ(ParseSize("640x480")->height, 480);
  EXPECT_EQ(ParseSize("1x16384")->height, 16384);
  // Both bounds are tried from outside, 0 and 16385. The rest pin the spelling: digits only, with
  // one lower-case x between them and no sign, blank or exponent.
  for (const char* bad : {"0x5", "5x0", "16385x1", "640", "640x", "x480", "640X480", "-1x5",
                          "+640x480", " 640x480", "640x480x2", "1e3x5"}) {
    EXPECT_FALSE(ParseSize(bad)) << bad;
  }
}

TEST(ParsePosterSize, WholeNumbersFromOneToAMillion) {
  EXPECT_EQ(ParsePosterSize("1000000x1000000")->width, 1000000);
  EXPECT_EQ(ParsePosterSize("20000x100")->height, 100);
  // 4294967297 is 2^32 + 1, which cut to 32 bits would be an acceptable 1, so the range has to be
  // judged on the full number.
  for (const char* bad : {"0x5", "1000001x1", "1x1000001", "1e6x1", "4294967297x1", "1000000"}) {
    EXPECT_FALSE(ParsePosterSize(bad)) << bad;
  }
}

// The range is half open: in a picture of 120 rows the end may be 120, but the first row is at
// most 119.
TEST(ParseRows, RowsAToBMinusOneWithinThePicture) {
  EXPECT_EQ(ParseRows("0:120", 120)->first, 0);
  EXPECT_EQ(ParseRows("0:120", 120)->end, 120);
  EXPECT_EQ(ParseRows("119:120", 120)->first, 119);
  // "5:5" holds no row and "6:5" runs backwards; both are refused, not taken as empty.
  for (const char* bad : {"5:5", "6:5", "0:121", "120:121", "-1:5", "5", ":5", "1:", "1-5"}) {
    EXPECT_FALSE(ParseRows(bad, 120)) << bad;
  }
}

TEST(ParseMap, PresetsOrSixteenColourNumbers) {
  EXPECT_EQ(ParseMap("normal"), (ColorMap{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(ParseMap("rainbow"), (ColorMap{0, 8, 1, 9, 3, 11, 2, 10, 6, 14, 4, 12, 5, 13, 7, 15}));
  EXPECT_EQ(ParseMap("15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0"),
            (ColorMap{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  // A list must have exactly sixteen entries from 0 to 15, so fifteen, seventeen, a 16, an empty
  // entry and a trailing comma all fail. Preset names are matched with their case.
  for (const char* bad :
       {"1,2", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,16",
        "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0",
        "0,1,2,3,4,5,6,7,8,9,10,11,12,13,,15", "Normal", ""}) {
    EXPECT_FALSE(ParseMap(bad)) << bad;
  }
}

TEST(ParseVerbArguments, OptionsWithValuesFlagsAndOperandsThatLookLikeOptions) {
  // The first list names options that take a value, the second those that take none.
  const VerbSyntax syntax{"usage", {"--size", "-o"}, {"--quiet"}};
  const std::vector<std::string> args = {"-0.5,0,2.5", "--size", "2x2",    "--size=3x3",
                                         "-o",         "-",      "--quiet"};
  const VerbArguments parsed = ParseVerbArguments(args, syntax);
  EXPECT_EQ(parsed.operands, std::vector<std::string>{"-0.5,0,2.5"});
  EXPECT_EQ(parsed.Value("--size"), "3x3");  // the last one given
  EXPECT_EQ(parsed.Value("-o"), "-");
  EXPECT_TRUE(parsed.Flag("--quiet"));

  // A value is the value, whatever it looks like; "-" and numbers are operands.
  const std::vector<std::string> values = {"-o", "--help", "--size=-h", "-", "-.5,0,1e-5"};
  // Here "-o" consumes "--help" as its value, so no help is raised. "-.5,0,1e-5" starts with a
  // dash yet is an operand.
  const VerbArguments taken = ParseVerbArguments(values, syntax);
  EXPECT_EQ(taken.Value("-o"), "--help");
  EXPECT_EQ(taken.Value("--size"), "-h");
  EXPECT_EQ(taken.operands, (std::vector<std::string>{"-", "-.5,0,1e-5"}));
  // A request for help wins even when an unknown option stands before it.
  for (const std::vector<std::string>& help :
       {std::vector<std::string>{"-h"}, {"--bad", "--help"}, {"-o", "x", "-h"}}) {
    EXPECT_THROW(ParseVerbArguments(help, syntax), VerbHelp) << help.back();
  }

  // An equals sign joins a value only to a long option that takes one, so "--quiet=yes" and
  // "-o=x.png" both fail.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--size"},
                                              {"--sizes=2x2"},
                                              {"--quiet=yes"},
                                              {"--\x1b[m"},
                                              {"-q"},
                                              {"-o=x.png"},
                                              {"-size", "2x2"}}) {
    // Caught by hand, since EXPECT_THROW alone would not give access to the status and message.
    try {
      ParseVerbArguments(bad, syntax);
      ADD_FAILURE() << bad.front();
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 2);
      EXPECT_TRUE(exit.message.ends_with("\nusage")) << exit.message;
      // The "--\x1b[m" case carries an escape byte; echoed raw in the message, it could act on the
      // terminal.
      EXPECT_EQ(exit.message.find('\x1b'), std::string::npos) << exit.message;
    }
  }
}

}  // namespace
}  // namespace cardioid
