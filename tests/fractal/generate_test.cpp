/*
 * Drives the program through scripted sessions and checks what Generate leaves behind: the picture
 * file, the screen state and the directory. Each test builds a key string, usually from WorkFile
 * plus "g", runs it in a fresh Session, and then reads the files that the run or its {screen}
 * items wrote. Expected pictures are spelled out with Runs where the region has one uniform count,
 * and otherwise come from ReferencePicture. The tests share no state beyond the constant message
 * text, so they can run in any order.
 */
#include "fractal/generate.h"

#include <gtest/gtest.h>

#include <string>

#include "support/reference_picture.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::ReferencePicture;
using testing::Screen;
using testing::Session;

const std::string kMessage = ".PIC  Already Exists -- Overwrite? Y/N";

// A picture is a series of byte pairs, the run length first and the count second. Lengths and
// counts above 127 survive the cast to char because only the byte pattern is compared.
std::string Runs(int n, int v, int repeat = 1) {
  std::string s;
  for (int i = 0; i < repeat; ++i) s += {static_cast<char>(n), static_cast<char>(v)};
  return s;
}

// Choosing the work file "test" with a new region.
std::string WorkFile(const std::string& region, const std::string& name = "test") {
  return "w" + name + "{Enter}" + region + "{Enter}";
}

// Heights for which plain double arithmetic would give another pixel width.
TEST(PixelSize, FormedInExtendedPrecisionAndRoundedOnce) {
  struct Case {
    double height, px, py;
  };
  // Hexadecimal literals fix every bit of the doubles, and EXPECT_EQ allows no tolerance, so an
  // error in the last place fails the test.
  for (const Case& c : {Case{0x1.9c27ed0abce1cp-2, 0x1.b7a20de95201ep-11, 0x1.07c7a1f264678p-9},
                        Case{0x1.5df90bd13ae1p+1, 0x1.754dea78c7566p-8, 0x1.bff7195dbc014p-7}}) {
    const PixelSize size = PixelSizeOf(c.height);
    EXPECT_EQ(size.px, c.px) << c.height;
    EXPECT_EQ(size.py, c.py) << c.height;
  }
}

TEST(Generate, AUniformRegionIsTheShortestPicture) {
  // At 5,5,1 every pixel ends with count 2, while the region around -0.2,0 lies inside the set and
  // reaches 255.
  for (const auto& [region, count] : {std::pair{"5,5,1", 2}, {"-0.2,0,0.2", 255}}) {
    Session session;
    const auto result = session.Run(WorkFile(region) + "g{screen s.json}");
    ASSERT_EQ(result.status, 0) << result.err;
    // The picture has 640 columns of 200 pixels, 128000 in all. As a run holds at most 255 pixels,
    // that is 501 full runs (127755 pixels) and one of 245.
    EXPECT_EQ(session.ReadFile("test.pic"), Runs(255, count, 501) + Runs(245, count)) << region;
    const Screen s = session.LoadScreen("s.json");
    EXPECT_EQ(s.mode, 16);  // the picture is held on the screen
    EXPECT_EQ(s.beeps, 1);
  }
}

TEST(Generate, WithoutAWorkFileItChoosesOneFirst) {
  Session session;
  ASSERT_EQ(session.Run("gtest{Enter}5,5,1{Enter}").status, 0);
  EXPECT_EQ(session.ReadFile("test.par"), " 5 \r\n 5 \r\n 1 \r\n");
  // 502 runs of two bytes each.
  EXPECT_EQ(session.ReadFile("test.pic").size(), 1004u);

  Session stored;  // a parameter file of that name: only the name is asked
  stored.WriteFile("test.par", "-0.2\r\n0\r\n0.2\r\n");
  // No region is typed here; a picture made up of 255s shows that the stored numbers were used.
  ASSERT_EQ(stored.Run("gtest{Enter}").status, 0);
  EXPECT_EQ(stored.ReadFile("test.pic"), Runs(255, 255, 501) + Runs(245, 255));
}

TEST(Generate, AKeyStopsItAfterWholeColumns) {
  Session session;
  // Generate looks for a key once a column, so {busy 10} lets ten columns through before the "x"
  // is seen.
  const auto result = session.Run(WorkFile("-0.5,0,2.5") + "g{busy 10}x{screen s.json}");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.ReadFile("test.pic"), ReferencePicture(-0.5, 0, 2.5, 10));
  const Screen s = session.LoadScreen("s.json");
  EXPECT_EQ(s.mode, 3);
  EXPECT_EQ(s.Text(1, 1, 16), "Work file : test");
  EXPECT_EQ(s.beeps, 1);
}

TEST(Generate, AKeyBeforeTheFirstColumnLeavesAnEmptyPictureAndRunsItsCommand) {
  Session session;
  // The "d" stops Generate at once and then runs Display.
  const auto result = session.Run(WorkFile("-0.5,0,2.5") + "g{busy 0}d{screen s.json}");
  ASSERT_EQ(result.status, 0) << result.err;
  // Checked apart from the contents, so that an empty result stands for a file that is there.
  EXPECT_TRUE(session.Exists("test.pic"));
  EXPECT_EQ(session.ReadFile("test.pic"), "");
  const Screen s = session.LoadScreen("s.json");
  // Mode 16 here comes from Display; a stopped Generate by itself goes back to mode 3, as the test
  // above shows.
  EXPECT_EQ(s.mode, 16);
  EXPECT_EQ(s.beeps, 1);
  // test.par, test.pic and s.json: no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(session.Dir()), {}), 3);
}

TEST(Generate, OverwriteQuestionAboveAHundredBytes) {
  // One byte over the limit: 100 bytes are replaced without a question, 101 are not.
  const std::string old101(101, '\x07');
  const std::string picture = Runs(255, 2, 501) + Runs(245, 2);
  struct Case {
    std::string old;
    std::string keys;
    std::string after;
  };
  // The first case has no answer key because nothing is asked. In the last, the letter, the named
  // keys and the space are all passed over until the "Y" arrives.
  for (const Case& c : {
           Case{std::string(100, '\x07'), "", picture},
           Case{old101, "n", old101},
           Case{old101, "N", old101},
           Case{old101, "y", picture},
           Case{old101, "Y", picture},
           Case{old101, "a{Enter}{F1}{Esc} Y", picture},
       }) {
    Session session;
    session.WriteFile("test.pic", c.old);
    const auto result = session.Run(WorkFile("5,5,1") + "g" + c.keys + "{screen s.json}");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(session.ReadFile("test.pic"), c.after) << c.keys;
    // A refusal returns to the text screen, and a finished picture stays up in graphics mode.
    EXPECT_EQ(session.LoadScreen("s.json").mode, c.after == picture ? 16 : 3) << c.keys;
  }
}

TEST(Generate, OverwriteQuestionStandsInThePrintZoneAfterTheName) {
  struct Case {
    int length;
    int row, col;  // where the message starts
    int cursor_row, cursor_col;
  };
  // Print zones start at columns 1, 15, 29, 43 and 57, and the message has 38 characters. A name
  // of 13 leaves the cursor at 14, so the message starts at 15; a name of 14 leaves it at 15,
  // already a zone start, so the message moves on to 29. After 42 characters the next zone is 57,
  // where 38 more would pass column 80, and the message goes to row 16 instead.
  for (const Case& c :
       {Case{4, 15, 15, 15, 53}, Case{13, 15, 15, 15, 53}, Case{14, 15, 29, 15, 67},
        Case{41, 15, 43, 16, 1}, Case{42, 16, 1, 16, 39}, Case{56, 16, 1, 16, 39}}) {
    const std::string name = "test" + std::string(c.length - 4, 'x');
    Session session;
    session.WriteFile(name + ".pic", std::string(101, '\x07'));
    // The keys before the "n" are swallowed and change nothing.
    const auto result =
        session.Run(WorkFile("5,5,1", name) + "g{screen a.json}7{Enter}{Up}" + "{screen b.json}n");
    ASSERT_EQ(result.status, 0) << result.err;
    const Screen s = session.LoadScreen("a.json");
    EXPECT_EQ(s.Text(15, 1, c.length), name) << c.length;
    EXPECT_EQ(s.Text(c.row, c.col, kMessage.size()), kMessage) << c.length;
    // Only a message on the name's own row has a gap to check. On row 16 the subtraction would be
    // negative and no valid string length.
    if (c.row == 15) {
      EXPECT_EQ(s.Text(15, c.length + 1, c.col - c.length - 1),
                std::string(c.col - c.length - 1, ' '));
    }
    // The cursor rests just after the message. From column 43 the 38 characters fill the row
    // exactly to column 80, which puts it at row 16, column 1.
    EXPECT_EQ(s.row, c.cursor_row) << c.length;
    EXPECT_EQ(s.col, c.cursor_col) << c.length;
    EXPECT_EQ(session.ReadFile("b.json"), session.ReadFile("a.json")) << c.length;
  }
}

// Letter case is ignored as DOS ignores it: the question is about TEST.PIC,
// and "y" replaces that file instead of creating a second one beside it.
TEST(Generate, APictureUnderAnotherLetterCaseIsAskedAboutAndReplaced) {
  Session session;
  session.WriteFile("TEST.PIC", std::string(101, '\x07'));
  const auto result = session.Run(WorkFile("5,5,1") + "g{screen q.json}y");
  ASSERT_EQ(result.status, 0) << result.err;
  // The name appears as it was typed, not as the file is spelled; its 4 letters and 10 blanks
  // reach the zone at column 15.
  EXPECT_EQ(session.LoadScreen("q.json").Text(15, 1, 14 + kMessage.size()),
            "test" + std::string(10, ' ') + kMessage);
  EXPECT_EQ(session.ReadFile("TEST.PIC"), Runs(255, 2, 501) + Runs(245, 2));
  // TEST.PIC, test.par and q.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(session.Dir()), {}), 3);
}

TEST(Generate, AReplacedPictureStoppedEarlyKeepsNothingOfTheOldOne) {
  Session session;
  session.WriteFile("test.pic", std::string(3000, '\xAB'));
  ASSERT_EQ(session.Run(WorkFile("5,5,1") + "gy{busy 2}x").status, 0);
  // Two columns are 400 pixels, a run of 255 and one of 145: four bytes in place of the old 3000.
  EXPECT_EQ(session.ReadFile("test.pic"), Runs(255, 2) + Runs(145, 2));
}

TEST(Generate, APictureFileThatCannotBeCreatedIsFatal) {
  Session session;
  // A directory under the picture's name makes the creation fail even for a user whom file
  // permissions do not stop.
  std::filesystem::create_directory(session.Path("test.pic"));
  const auto result = session.Run(WorkFile("5,5,1") + "g");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cardioid: cannot create 'test.pic': Is a directory\n");
}

}  // namespace
}  // namespace cardioid
