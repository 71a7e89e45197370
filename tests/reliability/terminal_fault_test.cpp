// A file error while a picture fills the terminal: the terminal is given back
// as it was found before the report, and the files are left as they were.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/session.h"
#include "support/tmux_pane.h"

namespace cardioid {
namespace {

using testing::Session;
using testing::ShellQuote;
using testing::TmuxPane;

std::string FileText(const Session& session, const std::string& name) {
  return session.Exists(name) ? session.ReadFile(name) : "";
}

TEST(TerminalFault, AWriteErrorDuringGenerateRestoresTheTerminal) {
  Session session;
  const std::string region = "-.5 \r\n 0 \r\n 2.5 \r\n";
  session.WriteFile("full.par", region);
  std::filesystem::create_symlink("/dev/full", session.Path("full.pic"));
  // The terminal's modes before and after, around cardioid in a terminal.
  const std::string command = "stty -g > before; env -u DISPLAY -u WAYLAND_DISPLAY " +
                              ShellQuote(testing::CardioidBinary()) +
                              " --frontend tty --keys 'wfull{Enter}g' 2> err; echo $? > status; "
                              "stty -g > after; exec sleep 100";
  TmuxPane pane(command, session.Dir());
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
  EXPECT_EQ(session.ReadFile("status"), "1\n");
  EXPECT_EQ(session.ReadFile("err"),
            "cardioid: cannot write 'full.pic': No space left on device\n");
  EXPECT_EQ(session.ReadFile("after"), session.ReadFile("before"));
  // Main screen, cursor shown, cursor and keypad keys back in normal mode.
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}"),
            "0 1 0 0");
  EXPECT_EQ(session.ReadFile("full.par"), region);
  EXPECT_EQ(std::filesystem::read_symlink(session.Path("full.pic")), "/dev/full");
}

}  // namespace
}  // namespace cardioid
