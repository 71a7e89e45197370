// join in this process: each strip is copied from the very file it checked,
// even when its name is given to another file between the check and the copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/join_command.h"
#include "platform/program_exit.h"
#include "platform/system_calls.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Session;

const SystemCalls kLibc = System();
// The file whose opening first renames "other.png" onto "a.png".
std::string g_swap_at;

int OpenSwapping(const char* path, int flags, mode_t mode) {
  if (!g_swap_at.empty() && std::string_view(path).ends_with(g_swap_at)) {
    g_swap_at.clear();
    std::rename("other.png", "a.png");
  }
  return kLibc.open(path, flags, mode);
}

// Puts the swapping open in the table while it lives.
struct SwappingOpen {
  explicit SwappingOpen(const std::string& at) {
    g_swap_at = at;
    System().open = OpenSwapping;
  }
  ~SwappingOpen() { System() = kLibc; }
};

TEST(JoinSwap, AStripRenamedOverAfterItsCheckIsCopiedAsChecked) {
  Session session;
  const std::vector<std::string> render = {
      "render", "-0.74529,0.113075,0.0015", "--size", "64x48", "--quiet", "-o"};
  for (const std::vector<std::string>& more :
       std::vector<std::vector<std::string>>{{"whole.png"},
                                             {"a.png", "--rows", "0:20"},
                                             {"b.png", "--rows", "20:48"},
                                             // Another render's strip of the same rows and size.
                                             {"other.png", "--rows", "0:20", "--map", "rainbow"}}) {
    std::vector<std::string> args = render;
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_EQ(session.RunArgs(args).status, 0);
  }
  const testing::InDirectory here(session.Dir());
  {
    // b.png is opened once a.png has been checked.
    const SwappingOpen swapping("b.png");
    const std::vector<std::string> args = {"a.png", "b.png", "-o", "joined.png"};
    try {
      JoinCommand(args);
    } catch (const ProgramExit& exit) {
      ADD_FAILURE() << exit.message;
    }
  }
  EXPECT_TRUE(g_swap_at.empty()) << "a.png was not renamed over";
  EXPECT_TRUE(session.ReadFile("joined.png") == session.ReadFile("whole.png"));
}

}  // namespace
}  // namespace cardioid
