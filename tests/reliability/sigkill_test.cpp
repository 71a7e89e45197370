// Generate killed with SIGKILL part-way: the earlier picture file is whole
// and unchanged, also one that is written in place (the new picture waits in
// a file with no name), and nothing is left in the directory for the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "support/child_process.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Child;
using testing::Session;

// Reads a named pipe to its end: returns once a writer has opened it, written
// and closed it again, or false when a minute passed first.
bool DrainPipe(const std::filesystem::path& fifo) {
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    // POLLHUP comes only once a writer has been and gone.
    ended = read(fd, buffer, sizeof buffer) == 0 && (p.revents & POLLHUP) != 0;
  }
  close(fd);
  return ended;
}

// The size of the file `pid` has open in `dir` that no directory entry
// names: the new picture, not yet committed. -1 when there is none.
off_t UnnamedFileSize(pid_t pid, const std::filesystem::path& dir) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with(dir.string() + "/") && target.ends_with(" (deleted)")) {
      struct stat st {};
      if (stat(entry.path().c_str(), &st) == 0) return st.st_size;
    }
  }
  return -1;
}

TEST(KilledGenerate, LeavesTheOldPictureWholeAndNoStrayFile) {
  struct Case {
    const char* what;
    const char* region;
    int columns;        // finished before the kill
    bool part_written;  // some of the new picture already in its file
    bool in_place;      // the picture has a second name, so it is written in place
  };
  const char* detailed = "-1.25066 \r\n .02012 \r\n .0002 \r\n";
  for (const Case& c :
       {Case{"a deep all-inside region", "-.2 \r\n 0 \r\n .2 \r\n", 10, false, false},
        Case{"a detailed region", detailed, 500, true, false},
        Case{"a detailed region written in place", detailed, 500, true, true}}) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("deep.par", c.region);
    const std::string old_picture = std::string(2000, '\x01') + std::string(2000, '\x09');
    session.WriteFile("deep.pic", old_picture);
    std::vector<std::string> names = {"deep.par", "deep.pic", "held", "reached"};
    if (c.in_place) {
      std::filesystem::create_hard_link(session.Path("deep.pic"), session.Path("second"));
      names.push_back("second");
    }
    ASSERT_EQ(mkfifo(session.Path("reached").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(session.Path("held").c_str(), 0600), 0);

    // After the columns, the screen goes to the first pipe, which we read;
    // the second, which nobody opens, then holds Generate where it is.
    Child child(session.Dir(), {"--headless", "--threads", "1", "--keys",
                                "wdeep{Enter}gy{busy " + std::to_string(c.columns) +
                                    "}{screen reached}{screen held}"});
    ASSERT_TRUE(DrainPipe(session.Path("reached")));
    const off_t written = UnnamedFileSize(child.Pid(), session.Dir());
    ASSERT_GE(written, 0) << "no file with no name open for the new picture";
    EXPECT_EQ(written > 0, c.part_written);
    kill(child.Pid(), SIGKILL);
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);

    EXPECT_EQ(session.ReadFile("deep.pic"), old_picture);
    if (c.in_place) {
      EXPECT_EQ(session.ReadFile("second"), old_picture);
    }
    EXPECT_EQ(session.Names(), names);
  }
}

}  // namespace
}  // namespace cardioid
