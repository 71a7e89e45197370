#include "state/region.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "support/machine.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Screen;
using testing::Session;

const std::string kRegionLine = "(cx,cy) = (-0.750000 ,  0.100000 )  Height =   2.500000";
const std::string kStored = "-.75 \r\n .1 \r\n 2.5 \r\n";

std::string Padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

TEST(WorkFile, NewNameAsksForTheRegionAndStoresIt) {
  Session session;
  const auto result = session.Run(
      "w{screen box.json}test{Enter}{screen prompt.json}-0.75, 0.1, 2.5{Enter}{screen menu.json}q");
  ASSERT_EQ(result.status, 0) << result.err;

  const Screen box = session.LoadScreen("box.json");
  EXPECT_EQ(box.Text(17, 30, 28), "╔══════════════════════════╗");
  EXPECT_EQ(box.Text(18, 30, 28), "║File Name:                ║");
  EXPECT_EQ(box.Text(19, 30, 28), "╚══════════════════════════╝");
  EXPECT_EQ(box.row, 18);
  EXPECT_EQ(box.col, 42);

  const Screen prompt = session.LoadScreen("prompt.json");
  for (int row = 17; row <= 19; ++row) EXPECT_EQ(prompt.Line(row), Padded("")) << row;
  EXPECT_EQ(prompt.Line(20), Padded("Enter center (cx,cy) and Height for region ==>"));
  EXPECT_EQ(prompt.Line(21), Padded("?"));
  EXPECT_EQ(prompt.row, 21);
  EXPECT_EQ(prompt.col, 3);

  EXPECT_EQ(session.ReadFile("test.par"), kStored);
  const Screen menu = session.LoadScreen("menu.json");
  EXPECT_EQ(menu.Line(1), Padded("Work file : test"));
  EXPECT_EQ(menu.Line(2), Padded(std::string(12, ' ') + kRegionLine));
}

// An 18-character name runs over the right border to column 59; the erase
// blanks columns 30 to 58, one past the box.
TEST(WorkFile, BoxIsErasedOverTwentyNineColumns) {
  Session session;
  const auto result = session.Run("wabcdefghijklmnopqr{Enter}{screen s.json}1{Enter}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen s = session.LoadScreen("s.json");
  EXPECT_EQ(s.Line(18), Padded(std::string(58, ' ') + "r"));
  EXPECT_TRUE(session.Exists("abcdefghijklmnopqr.par"));
}

TEST(WorkFile, ExistingFileIsLoadedWhateverItsLayout) {
  // The last layout runs past the reader's buffer while it skips blanks and
  // line feeds, and ends at a Ctrl-Z that has more text behind it.
  const std::string long_gaps = std::string(70'000, ' ') + "-0.75\r\n" + std::string(70'000, '\n') +
                                ".1 \t, 2.5\x1a"
                                "9";
  for (const std::string& bytes :
       {kStored, std::string("-0.75,0.1,2.5"), std::string("  -0.75 .1   2.5\r\n"), long_gaps}) {
    Session session;
    session.WriteFile("TEST.PAR", bytes);
    // Had a region prompt appeared, the screen and "q" would go to it.
    const auto result = session.Run("wtest{Enter}{screen s.json}q");
    ASSERT_EQ(result.status, 0) << result.err;
    const Screen s = session.LoadScreen("s.json");
    EXPECT_EQ(s.Line(1), Padded("Work file : test")) << bytes.substr(0, 20);
    EXPECT_EQ(s.Line(2), Padded(std::string(12, ' ') + kRegionLine)) << bytes.substr(0, 20);
    EXPECT_EQ(session.ReadFile("TEST.PAR"), bytes);
    EXPECT_FALSE(session.Exists("test.par"));
  }
}

TEST(WorkFile, ParameterFileEndingBeforeItsThirdValueIsFatal) {
  for (const std::string& bytes : {std::string("1\r\n2\r\n"), std::string(""),
                                   std::string("1,2,\x1a"
                                               "3")}) {
    Session session;
    session.WriteFile("test.par", bytes);
    const auto result = session.Run("wtest{Enter}{screen never.json}q");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "cardioid: cannot read 'test.par': input past end of file\n");
    EXPECT_EQ(session.ReadFile("test.par"), bytes);
    EXPECT_FALSE(session.Exists("never.json"));
  }
}

TEST(WorkFile, NameRules) {
  struct Case {
    const char* typed;
    std::string name;
  };
  for (const Case& c : {Case{"   abc", "abc"}, Case{"abc,def", "abc"}, Case{"\"  a,b\"", "  a,b"},
                        Case{"abc  ", "abc  "}, Case{"", ""}}) {
    Session session;
    const auto result =
        session.Run(std::string("w") + c.typed + "{Enter}1,2,3{Enter}{screen s.json}q");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(session.ReadFile(c.name + ".par"), " 1 \r\n 2 \r\n 3 \r\n") << c.typed;
    const Screen s = session.LoadScreen("s.json");
    EXPECT_EQ(s.Line(1), Padded("Work file : " + c.name)) << c.typed;
    // No work file, no region line.
    if (c.name.empty()) {
      EXPECT_EQ(s.Line(2), Padded(""));
    }
  }
}

TEST(WorkFile, RegionWithoutNumbersIsStoredAsZeros) {
  Session session;
  ASSERT_EQ(session.Run("wz{Enter}abc{Enter}q").status, 0);
  EXPECT_EQ(session.ReadFile("z.par"), " 0 \r\n 0 \r\n 0 \r\n");
}

// A number too large for a double is stored as the largest one, whose text
// then reads back to the same value: the menu is the same after loading.
TEST(WorkFile, OverflowingNumbersAreStoredAsTheLargestDouble) {
  Session session;
  const auto result = session.Run(
      "wbig{Enter}1e999,-1D999,1e-999{Enter}{screen typed.json}wbig{Enter}{screen loaded.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.ReadFile("big.par"),
            " 1.797693134862316E+308 \r\n-1.797693134862316E+308 \r\n 0 \r\n");
  EXPECT_EQ(session.LoadScreen("typed.json").Text(2, 13, 35),
            "(cx,cy) = (%1.797693134862316E+308 ");
  EXPECT_EQ(session.ReadFile("typed.json"), session.ReadFile("loaded.json"));
}

TEST(WorkFile, ParameterFileThatCannotBeCreatedIsFatal) {
  struct Case {
    const char* name;
    const char* report;
  };
  for (const Case& c :
       {Case{"no/such/dir",
             "cardioid: cannot create 'no/such/dir.par': No such file or directory\n"},
        Case{"b:pic1", "cardioid: cannot create 'b:pic1.par': No such device\n"}}) {
    Session session;
    const auto result = session.Run(std::string("w") + c.name + "{Enter}1,2,3{Enter}q");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.report);
  }
}

// In-process: a program running in a session's scratch directory.
class RegionInProcess : public ::testing::Test {
 protected:
  // Runs `call` on a started program with the key script; false when the
  // program waited for a key after the script ran out.
  template <typename Call>
  bool Run(const std::string& script, ProgramState& state, Call call) {
    testing::Machine m(script, state);
    const bool ended = m.Run(call);
    state = m.program.state;
    return ended;
  }

  Session session_;
  testing::InDirectory in_session_{session_.Dir()};
};

TEST_F(RegionInProcess, EdgesInDoubleArithmetic) {
  ProgramState state;
  state.cx = -0.5;
  state.Height = 2.5;
  DeriveRegionEdges(state);
  EXPECT_EQ(state.LeftEdge, -0x1.1555555555556p+1);  // extended precision: ...555p+1
  EXPECT_EQ(state.TopEdge, 1.25);
}

TEST_F(RegionInProcess, ValuesTheFileCannotCarryAreMadeFiniteBeforeSaving) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  ProgramState state;
  state.WorkFile = "grown";
  state.cx = kInf;
  state.cy = std::numeric_limits<double>::quiet_NaN();
  state.Height = -kInf;
  ASSERT_TRUE(Run("", state, SaveParameters));
  EXPECT_EQ(state.cx, DBL_MAX);
  EXPECT_EQ(state.cy, 0);
  EXPECT_EQ(state.Height, -DBL_MAX);

  ProgramState loaded;
  loaded.WorkFile = "grown";
  ASSERT_TRUE(Run("", loaded, LoadParameters));
  EXPECT_EQ(loaded.cx, state.cx);
  EXPECT_EQ(loaded.cy, state.cy);
  EXPECT_EQ(loaded.Height, state.Height);
  EXPECT_EQ(std::bit_cast<uint64_t>(loaded.LeftEdge), std::bit_cast<uint64_t>(state.LeftEdge));
  EXPECT_EQ(loaded.TopEdge, state.TopEdge);
}

// Saving under a name whose file exists in other letter case replaces that
// file whole, as Resize Picture does; no second file appears.
TEST_F(RegionInProcess, SavingReplacesTheFileTheNameReaches) {
  session_.WriteFile("TEST.PAR", "an old region, longer than the new one\r\n1\r\n2\r\n");
  ProgramState state;
  state.WorkFile = "test";
  state.cx = -0.75;
  state.cy = 0.1;
  state.Height = 2.5;
  ASSERT_TRUE(Run("", state, SaveParameters));
  EXPECT_EQ(session_.ReadFile("TEST.PAR"), kStored);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(session_.Dir()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(RegionInProcess, CheckWorkFile) {
  bool found = true;
  const auto check = [&found](Program& p) { found = CheckWorkFile(p); };

  // A new name without a parameter file: kept, region untouched, false.
  ProgramState state;
  state.cx = 7;
  ASSERT_TRUE(Run("new{Enter}", state, check));
  EXPECT_FALSE(found);
  EXPECT_EQ(state.WorkFile, "new");
  EXPECT_EQ(state.cx, 7);

  // A second call asks nothing (the script is empty) and tests the picture
  // file only, which passes even when empty.
  session_.WriteFile("NEW.PIC", "");
  ASSERT_TRUE(Run("", state, check));
  EXPECT_TRUE(found);
  EXPECT_EQ(state.cx, 7);

  // A name with a parameter file loads it on the way, picture or not.
  session_.WriteFile("old.par", kStored);
  ProgramState other;
  ASSERT_TRUE(Run("old{Enter}", other, check));
  EXPECT_FALSE(found);
  EXPECT_EQ(other.cx, -0.75);
  EXPECT_EQ(other.TopEdge, 2.5 / 2 + 0.1);
}

}  // namespace
}  // namespace cardioid
