// Faults that random keys found in whole sessions, each kept as the shortest
// session that shows it.
#include <gtest/gtest.h>

#include "support/session.h"

namespace cardioid {
namespace {

using testing::Screen;
using testing::Session;

// A name typed at the work-file check keeps the region in force; Generate
// then stores a picture under it without a parameter file. Display of that
// picture used to end the program for want of the parameter file.
TEST(SessionFault, DisplayOfAPictureWithoutItsParameterFileKeepsTheRegion) {
  Session session;
  const auto result = session.Run(
      "dlone{Enter}g{busy 3}x{screen before.json}d{screen shown.json}x{screen after.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.LoadScreen("shown.json").mode, 16);
  const Screen before = session.LoadScreen("before.json");
  EXPECT_EQ(before.Text(1, 1, 17), "Work file : lone ");
  EXPECT_EQ(session.LoadScreen("after.json").text, before.text);
  EXPECT_FALSE(session.Exists("lone.par"));
}

}  // namespace
}  // namespace cardioid
