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
  const std::string old_picture(4000, '\x02');
  session.WriteFile("full.par", region);
  session.WriteFile("full.pic", old_picture);
  // The terminal's modes before and after, around cardioid in a terminal
  // that may write files of 1 KiB at most.
  const std::string command =
      "stty -g > before; (ulimit -f 1; exec env -u DISPLAY -u "
      "WAYLAND_DISPLAY " +
      ShellQuote(testing::CardioidBinary()) +
      " --frontend tty --keys 'wfull{Enter}gy') 2> err; echo $? > status; "
      "stty -g > after; exec sleep 100";
  TmuxPane pane(command, session.Dir());
  ASSERT_TRUE(pane.WaitUntil([&] { return FileText(session, "after").ends_with("\n"); }));
  EXPECT_EQ(session.ReadFile("status"), "1\n");
  EXPECT_EQ(session.ReadFile("err"), "cardioid: cannot write 'full.pic': File too large\n");
  EXPECT_EQ(session.ReadFile("after"), session.ReadFile("before"));
  // Main screen, cursor shown, cursor and keypad keys back in normal mode.
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}"),
            "0 1 0 0");
  EXPECT_EQ(session.ReadFile("full.par"), region);
  EXPECT_EQ(session.ReadFile("full.pic"), old_picture);
}

}  // namespace
}  // namespace cardioid
