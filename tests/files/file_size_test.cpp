#include "state/file_size.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "support/session.h"

namespace cardioid {
namespace {

// The size test looks in the current directory: each test runs in a
// session's scratch directory.
class FileSizeTest : public ::testing::Test {
 protected:
  testing::Session session_;
  testing::InDirectory in_session_{session_.Dir()};
};

TEST_F(FileSizeTest, SizeOfTheFileTheNameReachesCaseIgnored) {
  session_.WriteFile("TEST.PAR", "12345");
  session_.WriteFile("empty.pic", "");
  session_.WriteFile("ABC", "xy");
  session_.WriteFile("a_long_work_file_name.params", "1234");
  session_.WriteFile("a:", "1");
  session_.WriteFile("b:pic1.pic", "12");
  std::filesystem::create_directory(session_.Path("dir.par"));
  struct Case {
    const char* name;
    int32_t size;
  };
  for (const Case& c : {
           Case{"test.par", 5},
           Case{"TEST.PAR", 5},
           Case{"Test.Par", 5},
           Case{"empty.pic", 0},
           Case{"EMPTY.PIC", 0},
           Case{"abc", 2},                           // no extension
           Case{"A_Long_Work_File_Name.PARAMS", 4},  // looked up whole
           Case{"a_long_work_file_name.par", -1},
           Case{"missing.par", -1},
           Case{"test.pa", -1},
           Case{"test", -1},
           Case{"dir.par", -1},     // a directory is no file
           Case{"A:", 1},           // two characters: no drive prefix
           Case{"b:pic1.pic", -1},  // a drive prefix reaches no file here
           Case{"", -1},
       }) {
    EXPECT_EQ(FileSize(c.name), c.size) << c.name;
    EXPECT_EQ(FileExists(c.name), c.size >= 0) << c.name;
  }
}

TEST_F(FileSizeTest, TheSameNameSpelledExactlyComesFirst) {
  session_.WriteFile("Pic.pic", "1");
  session_.WriteFile("pic.pic", "12");
  session_.WriteFile("PIC.PIC", "123");
  EXPECT_EQ(FileSize("pic.pic"), 2);
  EXPECT_EQ(FileSize("PIC.PIC"), 3);
  EXPECT_EQ(FileSize("piC.pic"), 3);  // otherwise the first name in byte order
}

// A file beyond the 32-bit result still exists and is large.
TEST_F(FileSizeTest, HugeFileIsTheLargestSizeNotAMissingOne) {
  session_.WriteFile("huge.pic", "");
  std::filesystem::resize_file(session_.Path("huge.pic"), 5'000'000'000);
  EXPECT_EQ(FileSize("huge.pic"), std::numeric_limits<int32_t>::max());
  EXPECT_TRUE(FileExists("HUGE.PIC"));
}

}  // namespace
}  // namespace cardioid
