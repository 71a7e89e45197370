// Every system call that reads, creates, writes, syncs, links, renames or
// closes a work file, made to fail: the program ends with status 1 and the
// one report line, and the directory is as it was. Then the same calls cut
// short by a signal: a signal to end waits until the new file has its name,
// or until a file written in place is whole, and a kill leaves at most a
// hidden leftover that the next replacement of the file removes. And two
// replacements of one file at once both succeed, and the explorer's {view}
// is replaced as the work files are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <utility>

#include "explore/explore_command.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "platform/system_calls.h"
#include "shell/main_loop.h"
#include "support/machine.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Session;

const std::string kFullView = "-.5 \r\n 0 \r\n 2.5 \r\n";
const std::string kOldPicture(4000, '\x02');

// The call the test makes fail, and how; a signal it sends itself there, or
// something it does there; only on `file` when one is named.
struct Fault {
  std::string call;
  int error = 0;
  int signal = 0;
  std::filesystem::path file;
  std::function<void()> action;
};
Fault g_fault;
bool g_unnamed_files = true;  // whether the directory seems to support them
const SystemCalls kLibc = System();

// Whether the fault is at this call, made on descriptor `fd` when it is one.
bool At(const char* call, int fd = -1) {
  if (g_fault.call != call) return false;
  if (g_fault.file.empty()) return true;
  struct stat a {
  }, b{};
  return fd >= 0 && fstat(fd, &a) == 0 && stat(g_fault.file.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Fails(const char* call) {
  if (!At(call) || g_fault.error == 0) return false;
  errno = g_fault.error;
  return true;
}

void SignalAt(const char* call, int fd = -1) {
  if (At(call, fd) && g_fault.signal != 0) kill(getpid(), g_fault.signal);
}

void ActAt(const char* call) {
  if (!At(call) || !g_fault.action) return;
  const auto action = std::move(g_fault.action);
  g_fault.action = nullptr;
  action();
}

const SystemCalls kFaulty{
    [](const char* path, int flags, mode_t mode) {
      if (!g_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
      }
      const bool reading = (flags & O_ACCMODE) == O_RDONLY;
      return Fails(reading ? "open to read" : "open to write") ? -1 : kLibc.open(path, flags, mode);
    },
    [](int fd, void* data, size_t size) { return Fails("read") ? -1 : kLibc.read(fd, data, size); },
    [](int fd, const void* data, size_t size) {
      if (Fails("write")) return ssize_t{-1};
      if (!At("write", fd) || g_fault.signal == 0) return kLibc.write(fd, data, size);
      // Cut short by the signal, part of the bytes written.
      const ssize_t written = kLibc.write(fd, data, (size + 1) / 2);
      SignalAt("write", fd);
      return written;
    },
    [](int fd, off_t length) {
      SignalAt("ftruncate", fd);
      return Fails("ftruncate") ? -1 : kLibc.ftruncate(fd, length);
    },
    [](int fd) {
      SignalAt("fsync", fd);
      return Fails("fsync") ? -1 : kLibc.fsync(fd);
    },
    [](int from_dir, const char* from, int to_dir, const char* to, int flags) {
      if (Fails("linkat")) return -1;
      const int result = kLibc.linkat(from_dir, from, to_dir, to, flags);
      SignalAt("linkat");  // the new file has its temporary name now
      return result;
    },
    [](const char* from, const char* to) {
      SignalAt("rename");
      ActAt("rename");
      return Fails("rename") ? -1 : kLibc.rename(from, to);
    },
    [](int fd) {
      // The descriptor is gone even when close reports an error.
      return Fails("close") ? (kLibc.close(fd), -1) : kLibc.close(fd);
    },
};

// Runs a headless session in this process, in `dir`, with the faulty calls.
ProgramExit RunHere(const std::filesystem::path& dir, const std::string& keys) {
  const testing::InDirectory here(dir);
  System() = kFaulty;
  ProgramExit end{0, ""};
  try {
    testing::Machine machine(keys, {}, 4);
    StartUp(machine.program.state);
    MainLoop(machine.program);
  } catch (const ProgramExit& exit) {
    end = exit;
  }
  System() = kLibc;
  return end;
}

// The session run in a child of this process: how it ended.
int RunInChild(const std::filesystem::path& dir, const std::string& keys) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    _exit(RunHere(dir, keys).status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::map<std::string, std::string> Contents(const Session& session) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(session.Dir())) {
    const std::string name = entry.path().filename().string();
    contents[name] = session.ReadFile(name);
  }
  return contents;
}

// Work files for the commands: keep (a region and its picture) and deep (a
// detailed region, whose picture is written while columns are computed).
void WriteWorkFiles(const Session& session) {
  session.WriteFile("keep.par", kFullView);
  session.WriteFile("keep.pic", kOldPicture);
  session.WriteFile("deep.par", "-1.25066 \r\n .02012 \r\n .0002 \r\n");
  session.WriteFile("deep.pic", kOldPicture);
}

TEST(SystemCallFault, EndsWithTheReportAndLeavesTheDirectoryAsItWas) {
  const char* new_parameters = "wnew{Enter}1,2,3{Enter}q";
  const char* generate = "wkeep{Enter}gy{Enter}q";
  const char* generate_detailed = "wdeep{Enter}gy{Enter}q";
  const char* resize = "wkeep{Enter}r{Enter}{Enter}ykeep{Enter}n";
  struct Case {
    const char* call;
    int error;
    const char* keys;
    const char* report;
  };
  for (const Case& c : {
           Case{"open to read", EACCES, generate, "cannot open 'keep.par': Permission denied"},
           Case{"read", EIO, generate, "cannot read 'keep.par': Input/output error"},
           Case{"open to write", EACCES, new_parameters,
                "cannot create 'new.par': Permission denied"},
           Case{"open to write", EROFS, generate,
                "cannot create 'keep.pic': Read-only file system"},
           Case{"open to write", EDQUOT, resize, "cannot create 'keep.par': Disk quota exceeded"},
           Case{"write", ENOSPC, generate, "cannot write 'keep.pic': No space left on device"},
           Case{"write", EIO, generate_detailed, "cannot write 'deep.pic': Input/output error"},
           Case{"write", EFBIG, new_parameters, "cannot write 'new.par': File too large"},
           Case{"fsync", EIO, generate, "cannot write 'keep.pic': Input/output error"},
           Case{"fsync", ENOSPC, resize, "cannot write 'keep.par': No space left on device"},
           Case{"linkat", ENOSPC, generate, "cannot create 'keep.pic': No space left on device"},
           Case{"linkat", EMLINK, new_parameters, "cannot create 'new.par': Too many links"},
           Case{"rename", EIO, generate, "cannot create 'keep.pic': Input/output error"},
           Case{"rename", EBUSY, resize, "cannot create 'keep.par': Device or resource busy"},
           Case{"close", EIO, generate, "cannot write 'keep.pic': Input/output error"},
           Case{"close", EDQUOT, new_parameters, "cannot write 'new.par': Disk quota exceeded"},
       }) {
    for (const bool unnamed_files : {true, false}) {
      // Without unnamed files there is no link to make.
      if (!unnamed_files && c.call == std::string("linkat")) continue;
      SCOPED_TRACE(std::string(c.call) + ", " + c.report + (unnamed_files ? "" : ", named"));
      Session session;
      WriteWorkFiles(session);
      const auto before = Contents(session);
      g_fault = {c.call, c.error, 0, {}, {}};
      g_unnamed_files = unnamed_files;
      const ProgramExit end = RunHere(session.Dir(), c.keys);
      EXPECT_EQ(end.status, 1);
      EXPECT_EQ(end.message, std::string("cardioid: ") + c.report);
      EXPECT_EQ(Contents(session), before);
    }
  }
  g_fault = {};
  g_unnamed_files = true;
}

TEST(SystemCallFault, ASignalBetweenLinkAndRenameLeavesNoTemporaryFile) {
  for (const bool unnamed_files : {true, false}) {
    for (const char* call : {"linkat", "rename"}) {
      if (!unnamed_files && call == std::string("linkat")) continue;
      for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(std::string(call) + " " + strsignal(signal) +
                     (unnamed_files ? "" : ", named"));
        Session session;
        WriteWorkFiles(session);
        const auto before = Contents(session);
        g_fault = {call, 0, signal, {}, {}};
        g_unnamed_files = unnamed_files;
        EXPECT_EQ(RunInChild(session.Dir(), "wkeep{Enter}gy{Enter}q"), 128 + signal);
        const auto after = Contents(session);
        if (signal == SIGKILL) {
          // Killed with the new file under its temporary name: the old file
          // is whole, and the next picture of the same file removes the name.
          EXPECT_EQ(after.size(), before.size() + 1);
          EXPECT_EQ(after.at("keep.pic"), kOldPicture);
          g_fault = {};
          EXPECT_EQ(RunInChild(session.Dir(), "wkeep{Enter}gy{Enter}q"), 0);
        } else {
          // The signal waited until the new picture had its name.
          EXPECT_EQ(after.size(), before.size());
        }
        EXPECT_NE(Contents(session).at("keep.pic"), kOldPicture);
        EXPECT_EQ(Contents(session).size(), before.size());
      }
    }
  }
  g_fault = {};
  g_unnamed_files = true;
}

TEST(SystemCallFault, ASignalWhileAFileIsWrittenInPlaceWaitsUntilItIsWhole) {
  const char* generate = "wkeep{Enter}gy{Enter}q";
  Session reference;
  WriteWorkFiles(reference);
  ASSERT_EQ(RunHere(reference.Dir(), generate).status, 0);
  const std::string picture = reference.ReadFile("keep.pic");
  // Longer than the new picture, so that its tail would show.
  const std::string old_picture(picture.size() + 4000, '\x03');
  for (const char* call : {"write", "ftruncate", "fsync"}) {
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(call) + " " + strsignal(signal));
      Session session;
      WriteWorkFiles(session);
      session.WriteFile("keep.pic", old_picture);
      // A second name: the picture is written in place.
      std::filesystem::create_hard_link(session.Path("keep.pic"), session.Path("second"));
      const auto names = session.Names();
      g_fault = {call, 0, signal, session.Path("keep.pic"), {}};
      EXPECT_EQ(RunInChild(session.Dir(), generate), 128 + signal);
      const auto whole = [&](const std::string& name) {
        const std::string bytes = session.ReadFile(name);
        return bytes == picture       ? "the new picture"
               : bytes == old_picture ? "the old one"
                                      : "neither";
      };
      EXPECT_STREQ(whole("keep.pic"), "the new picture");
      EXPECT_STREQ(whole("second"), "the new picture");
      EXPECT_EQ(session.Names(), names);
    }
  }
  g_fault = {};
}

TEST(SystemCallFault, TwoReplacementsOfOneFileAtOnceBothSucceed) {
  const char* generate = "wkeep{Enter}gy{Enter}q";
  Session reference;
  WriteWorkFiles(reference);
  ASSERT_EQ(RunHere(reference.Dir(), generate).status, 0);
  for (const bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "unnamed" : "named");
    Session session;
    WriteWorkFiles(session);
    const auto names = session.Names();
    // Just before Generate's picture moves from its hidden name to its own,
    // another replacement of the picture runs its whole course.
    g_fault = {"rename", 0, 0, {}, [] {
                 ReplacementFile other("keep.pic");
                 other.Write("other");
                 other.Commit();
               }};
    g_unnamed_files = unnamed_files;
    const ProgramExit end = RunHere(session.Dir(), generate);
    EXPECT_EQ(end.status, 0) << end.message;
    EXPECT_FALSE(g_fault.action) << "the other replacement did not run";
    EXPECT_EQ(session.ReadFile("keep.pic"), reference.ReadFile("keep.pic"));
    EXPECT_EQ(session.Names(), names);
  }
  g_fault = {};
  g_unnamed_files = true;
}

// {view FILE} on a full disk: the old JSON stays whole and nothing else is
// left.
TEST(SystemCallFault, TheExplorersViewOnAFullDiskLeavesTheOldOneWhole) {
  Session session;
  session.WriteFile("v.json", "the old view\n");
  const auto before = Contents(session);
  const std::vector<std::string> args = {"--headless", "--size", "8x6",          "--threads",
                                         "1",          "--keys", "{view v.json}"};
  ProgramExit end{0, ""};
  {
    const testing::InDirectory here(session.Dir());
    g_fault = {"write", ENOSPC, 0, {}, {}};
    System() = kFaulty;
    try {
      explore::ExploreCommand(
          args, [](const std::string&) { return std::string("no window in this test"); });
    } catch (const ProgramExit& exit) {
      end = exit;
    }
    System() = kLibc;
    g_fault = {};
  }
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.message, "cardioid: cannot write 'v.json': No space left on device");
  EXPECT_EQ(Contents(session), before);
}

}  // namespace
}  // namespace cardioid
