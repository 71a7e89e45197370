/*
 * Runs the program on scripted keys in a scratch directory, dumps its 80-column text screen and
 * compares the rows with what the files there should give. The listing follows the order in which
 * the directory yields its entries, which is not sorted, so most expected rows come from reading
 * the same directory again through a filter written here. The remaining tests accept either order
 * or search for the names. Rows and columns of the screen count from 1.
 */
#include "files/files_command.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/session.h"

namespace cardioid {
namespace {

using testing::Screen;
using testing::Session;

// Files the listing must pass over.
void WriteOthers(const Session& session) {
  // Each entry fails for its own reason: a directory, a leading dot, another extension, one that
  // only begins with .par, and again another.
  std::filesystem::create_directory(session.Path("dir.par"));
  session.WriteFile(".x.par", "hidden");
  session.WriteFile("notes.txt", "");
  session.WriteFile("x.parx", "");
  session.WriteFile("x.pic", "");
}

// The .par names in the order the directory holds them.
std::vector<std::string> ListedNames(const Session& session) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(session.Dir())) {
    const std::string name = entry.path().filename().string();
    // The length test comes before the comparison, which steps back four characters from the end
    // of the name.
    if (entry.is_regular_file() && name[0] != '.' && name.size() >= 4 &&
        strcasecmp(name.c_str() + name.size() - 4, ".par") == 0) {
      names.push_back(name);
    }
  }
  return names;
}

std::string Padded(const std::string& text) {
  // The text may have 80 characters at most: the unsigned difference would wrap for a longer one.
  return text + std::string(80 - text.size(), ' ');
}

TEST(FilesCommand, FiveNamesToARowUnderTheMenu) {
  // A part row, exactly one full row, one name over, and two full rows.
  for (const int count : {3, 5, 6, 10}) {
    Session session;
    WriteOthers(session);
    for (int i = 1; i <= count; ++i) {
      session.WriteFile((i % 2 ? "work" : "WORK") + std::to_string(i) + (i % 2 ? ".par" : ".PAR"),
                        "");
    }
    // "q" ends the wait and is then the menu's key: nothing runs after it.
    const auto result = session.Run("f{screen s.json}q{screen never.json}");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(session.Exists("never.json"));

    const std::vector<std::string> names = ListedNames(session);
    ASSERT_EQ(static_cast<int>(names.size()), count);
    // Rounded up: 6 names need (6 + 4) / 5 = 2 rows, and the sixth, i = 5, starts row 1 at offset
    // 0.
    std::vector<std::string> rows((count + 4) / 5, std::string(80, ' '));
    for (int i = 0; i < count; ++i) rows[i / 5].replace(15 * (i % 5), names[i].size(), names[i]);
    if (count % 5 == 0) rows.emplace_back(80, ' ');  // the empty row
    rows.push_back(Padded("Press any key to continue . . ."));

    const Screen s = session.LoadScreen("s.json");
    EXPECT_EQ(s.Text(11, 1, 1), ">");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(s.Line(12 + static_cast<int>(i)), rows[i]) << count << " files, row " << 12 + i;
    }
    // The cursor waits below the prompt: 10 names give two rows, the empty one and the prompt, so
    // row 16.
    EXPECT_EQ(s.row, 12 + static_cast<int>(rows.size()));
    EXPECT_EQ(s.col, 1);
    EXPECT_EQ(s.Line(s.row), Padded(""));
  }
}

// Thirteen full rows fill rows 12 to 24; the row end after the last name,
// the empty row and the prompt's line end scroll the screen up by two.
TEST(FilesCommand, ListReachingTheBottomScrollsTheScreen) {
  Session session;
  // Counting from 101 keeps the names equally long, so each fits its place.
  for (int i = 1; i <= 65; ++i) session.WriteFile(std::to_string(100 + i) + ".par", "");
  ASSERT_EQ(session.Run("f{screen s.json}q").status, 0);

  const std::vector<std::string> names = ListedNames(session);
  ASSERT_EQ(names.size(), 65U);
  const Screen s = session.LoadScreen("s.json");
  EXPECT_EQ(s.Line(1), Padded("Options for Display"));
  // The menu's prompt character, on row 11 before the scroll.
  EXPECT_EQ(s.Line(9), Padded(">"));
  for (int row = 0; row < 13; ++row) {
    std::string line(80, ' ');
    for (int i = 0; i < 5; ++i) line.replace(15 * i, names[5 * row + i].size(), names[5 * row + i]);
    EXPECT_EQ(s.Line(10 + row), line) << "row " << 10 + row;
  }
  EXPECT_EQ(s.Line(23), Padded(""));
  EXPECT_EQ(s.Line(24), Padded("Press any key to continue . . ."));
  EXPECT_EQ(s.Line(25), Padded(""));
  EXPECT_EQ(s.row, 25);
  EXPECT_EQ(s.col, 1);
}

TEST(FilesCommand, WithoutParameterFilesNothingIsShown) {
  Session session;
  WriteOthers(session);
  const auto result = session.Run("{screen menu.json}f{screen s.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  // The dumps must match whole, since "q" would end the run even if a wait had begun.
  EXPECT_EQ(session.ReadFile("s.json"), session.ReadFile("menu.json"));
}

TEST(FilesCommand, KeyEndingTheWaitRunsItsCommand) {
  Session session;
  session.WriteFile("a.par", "1,2,3");
  const auto result = session.Run("fw{screen box.json}a{Enter}q");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.LoadScreen("box.json").Text(18, 31, 11), "File Name: ");
}

// A name of 15 characters still takes one place, the next name right
// behind it.
TEST(FilesCommand, NameOfFifteenCharactersTakesOnePlace) {
  Session session;
  session.WriteFile("fifteen_cha.par", "");
  session.WriteFile("b.par", "");
  ASSERT_EQ(session.Run("f{screen s.json}").status, 0);
  const std::string row = session.LoadScreen("s.json").Line(12);
  // The directory may yield either name first; the short one is filled up to 15 columns.
  EXPECT_TRUE(row.starts_with("fifteen_cha.parb.par ") ||
              row.starts_with("b.par          fifteen_cha.par "))
      << row;
}

// Names longer than that take as many 15-column places as they cover, so
// none is written over another.
TEST(FilesCommand, LongNamesAreShownWhole) {
  Session session;
  // The long names have 25 and 41 characters, so they cover two and three places.
  const std::vector<std::string> names = {"a_long_work_file_name.par", "b.par", "c.par",
                                          "and_an_even_longer_one_of_forty_chars.par", "d.par"};
  for (const std::string& name : names) session.WriteFile(name, "");
  ASSERT_EQ(session.Run("f{screen s.json}").status, 0);
  const Screen s = session.LoadScreen("s.json");
  std::string shown;
  // The space before each row lets a name in column 1, or one ending in column 80, still be found
  // between spaces.
  for (int row = 12; row <= 25; ++row) shown.append(" ").append(s.Line(row));
  for (const std::string& name : names) {
    EXPECT_NE(shown.find(std::string(" ").append(name).append(" ")), std::string::npos)
        << name << "\n"
        << shown;
  }
}

}  // namespace
}  // namespace cardioid
