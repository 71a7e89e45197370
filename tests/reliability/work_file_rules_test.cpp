// Work files that are not the user's to replace as he likes, run as an
// unprivileged user: a file he may not write is refused; a file whose owner,
// group, mode, access list or links a rename would not keep is written in
// place; a link to a file replaces that file, a loop of links is refused; a
// file that is not a regular one is refused without waiting on it; another
// user who takes the hidden name first stops no one; and the longest names
// work. Nothing else appears.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "support/child_process.h"
#include "support/session.h"

namespace cardioid {
namespace {

namespace fs = std::filesystem;
using testing::Session;

constexpr uid_t kUser = 65534;  // the unprivileged user who runs the program
constexpr gid_t kGroup = 65534;
constexpr uid_t kOtherUser = 1000;

struct Ended {
  int status = -1;
  std::string err;
};

// `program` run in `dir` as the unprivileged user, standard error kept; one
// that is still running after a minute is killed.
Ended RunAsUser(const fs::path& program, const fs::path& dir, const std::string& keys) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  testing::SpawnOptions options;
  options.dir = dir;
  options.out = testing::kDiscard;
  options.err = err[1];
  const pid_t pid = testing::Spawn({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                    program, "--headless", "--keys", keys},
                                   options);
  close(err[1]);
  Ended run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (bool open = pid > 0; open;) {
    pollfd p{err[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n > 0) run.err.append(buffer, static_cast<std::size_t>(n));
    open = n > 0;
  }
  close(err[0]);
  run.status = pid > 0 ? testing::WaitFor(pid) : -1;
  return run;
}

void Own(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The file's access list as the system stores it; "" for none.
std::string AccessList(const fs::path& path) {
  std::string list(4096, '\0');
  const ssize_t size = lgetxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size());
  list.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return list;
}

// setfacl with `options` on `path`.
void SetAccessList(std::vector<std::string> options, const fs::path& path) {
  options.insert(options.begin(), "setfacl");
  options.push_back(path.string());
  ASSERT_EQ(testing::RunForOutput(options).status, 0) << path;
}

// The hidden name beside a file that its replacement passes under, as anyone
// can work it out from the file's name.
std::string HiddenName(const std::string& base) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : base) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211u;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return ".cardioid-" + std::string(hex) + ".tmp";
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// What a command must have done to the work file of a kind.
enum class Outcome {
  kRefused,   // status 1 and the report; the file as it was
  kInPlace,   // the new bytes written into the file itself
  kReplaced,  // the new bytes in a new file of the old one's owner, group and mode
  kCreated,   // a new file of the user's
  kLoaded,    // an existing parameter file is read, not written
};

struct Command {
  const char* what;
  const char* extension;  // of the file the command writes
  // Writes the files the command needs beside the one it writes.
  std::function<void(const fs::path& dir, const std::string& name)> setup;
  std::function<std::string(const std::string& name)> keys;
};

struct Kind {
  const char* what;
  // Makes the directory and, but for a new name, the work file `file` with `old` bytes.
  std::function<void(const fs::path& dir, const fs::path& file, const std::string& old)> make;
  std::array<Outcome, 3> outcomes;  // for each command
  const char* report = "";          // for kRefused, after the quoted name
  bool long_name = false;
  std::string linked = "";  // the file that the work file's name leads to, when another
};

const std::string kOldPicture(4000, '\x02');
const std::string kOldParameters = " 4 \r\n 5 \r\n 6 \r\n";
const std::string kFullView = "-.5 \r\n 0 \r\n 2.5 \r\n";

TEST(WorkFileRules, EachFileKeepsItsOwnersRules) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make other users' files";
  Session session;
  ASSERT_EQ(chmod(session.Dir().c_str(), 0711), 0);
  // A copy of the program that the unprivileged user may run wherever the build is.
  const fs::path program = session.Path("cardioid");
  fs::copy_file(testing::CardioidBinary(), program);
  umask(022);  // the modes of the files the user makes

  const Command commands[] = {
      {"Generate", ".pic",
       [](const fs::path& dir, const std::string& name) {
         Write(dir / (name + ".par"), kFullView);
       },
       [](const std::string& name) { return "w" + name + "{Enter}gy{Enter}q"; }},
      {"the region prompt", ".par", [](const fs::path&, const std::string&) {},
       [](const std::string& name) { return "w" + name + "{Enter}1,2,3{Enter}q"; }},
      {"Resize Picture", ".par",
       [](const fs::path& dir, const std::string& name) {
         Write(dir / "keep.par", kFullView);
         Write(dir / "keep.pic", kOldPicture);
         Write(dir / (name + ".pic"), kOldPicture);  // Generate then asks, and is told no
       },
       [](const std::string& name) { return "wkeep{Enter}r{Enter}{Enter}y" + name + "{Enter}nq"; }},
  };
  using enum Outcome;
  const Kind kinds[] = {
      {"a read-only file in a writable directory",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         Write(file, old);
         Own(file, kOtherUser, kOtherUser, 0444);
         Own(dir, kUser, kGroup, 0755);
       },
       {kRefused, kLoaded, kRefused},
       "Permission denied"},
      {"a writable file in a read-only directory",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         Write(file, old);
         Own(file, 0, 0, 0666);
         Own(dir, 0, 0, 0755);
       },
       {kInPlace, kLoaded, kInPlace}},
      {"another user's file in a group-writable directory",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         Write(file, old);
         Own(file, kOtherUser, kGroup, 0664);
         Own(dir, 0, kGroup, 02775);
       },
       {kInPlace, kLoaded, kInPlace}},
      {"a file with a second name",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         Write(file, old);
         Own(file, kUser, kGroup, 0644);
         fs::create_hard_link(file, dir / "second");
         Own(dir, kUser, kGroup, 0755);
       },
       {kInPlace, kLoaded, kInPlace}},
      {"a symbolic link to a file",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         Write(dir / "real", old);
         Own(dir / "real", kUser, kGroup, 0600);
         fs::create_symlink("real", file);
         Own(dir, kUser, kGroup, 0755);
       },
       {kReplaced, kLoaded, kReplaced},
       "",
       false,
       "real"},
      {"a symbolic link to a file not there yet",
       [](const fs::path& dir, const fs::path& file, const std::string&) {
         fs::create_symlink("real", file);
         Own(dir, kUser, kGroup, 0755);
       },
       {kCreated, kCreated, kCreated},
       "",
       false,
       "real"},
      {"a loop of symbolic links",
       [](const fs::path& dir, const fs::path& file, const std::string&) {
         fs::create_symlink("b", file);
         fs::create_symlink(file.filename(), dir / "b");
         Own(dir, kUser, kGroup, 0755);
       },
       {kRefused, kRefused, kRefused},
       "Too many levels of symbolic links",
       false,
       "b"},
      {"a file with an access list of its own",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         Write(file, old);
         Own(file, kUser, kGroup, 0640);
         SetAccessList({"-m", "u:1000:r"}, file);
         Own(dir, kUser, kGroup, 0755);
       },
       {kInPlace, kLoaded, kInPlace}},
      {"a file in a directory with a default access list",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         SetAccessList({"-d", "-m", "u:1000:rw"}, dir);  // which the file takes
         Write(file, old);
         Own(file, kUser, kGroup, 0640);
         Own(dir, kUser, kGroup, 0755);
       },
       {kReplaced, kLoaded, kReplaced}},
      {"a new file whose hidden name another user took in a shared directory",
       [](const fs::path& dir, const fs::path&, const std::string&) {
         for (const char* name : {"z.par", "z.pic"}) {
           Write(dir / HiddenName(name), "taken");
           Own(dir / HiddenName(name), kOtherUser, kOtherUser, 0644);
         }
         Own(dir, 0, 0, 01777);
       },
       {kCreated, kCreated, kCreated}},
      {"a named pipe",
       [](const fs::path& dir, const fs::path& file, const std::string&) {
         ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
         Own(file, kUser, kGroup, 0666);
         Own(dir, kUser, kGroup, 0755);
       },
       {kRefused, kRefused, kRefused},
       "not a regular file"},
      {"a name of 251 characters, new",
       [](const fs::path& dir, const fs::path&, const std::string&) {
         Own(dir, kUser, kGroup, 0755);
       },
       {kCreated, kCreated, kCreated},
       "",
       true},
      {"a name of 251 characters, replaced",
       [](const fs::path& dir, const fs::path& file, const std::string& old) {
         Write(file, old);
         Own(file, kUser, kGroup, 0640);
         Own(dir, kUser, kGroup, 0755);
       },
       {kReplaced, kLoaded, kReplaced},
       "",
       true},
  };

  // What each command writes, from a run in a directory of the user's own.
  std::vector<std::string> written;
  for (const Command& command : commands) {
    const fs::path dir = session.Path("reference");
    fs::create_directory(dir);
    command.setup(dir, "new");
    Own(dir, kUser, kGroup, 0755);
    const Ended run = RunAsUser(program, dir, command.keys("new"));
    ASSERT_EQ(run.status, 0) << command.what << ": " << run.err;
    written.push_back(Read(dir / ("new" + std::string(command.extension))));
    fs::remove_all(dir);
  }

  for (const Kind& kind : kinds) {
    for (std::size_t c = 0; c < std::size(commands); ++c) {
      const Command& command = commands[c];
      const Outcome outcome = kind.outcomes[c];
      SCOPED_TRACE(std::string(kind.what) + ", " + command.what);
      const std::string name = kind.long_name ? std::string(251, 'n') : "z";
      const std::string file_name = name + command.extension;
      const fs::path dir = session.Path("work");
      fs::create_directory(dir);
      command.setup(dir, name);
      const std::string old =
          command.extension == std::string(".pic") ? kOldPicture : kOldParameters;
      kind.make(dir, dir / file_name, old);
      const fs::path file = dir / (kind.linked.empty() ? file_name : kind.linked);
      struct stat before {};
      const bool existed = lstat(file.c_str(), &before) == 0;
      const std::string before_acl = AccessList(file);
      std::set<std::string> names = Names(dir);

      const Ended run = RunAsUser(program, dir, command.keys(name));

      if (outcome == kRefused) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cardioid: cannot create '" + file_name + "': " + kind.report + "\n");
      } else {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
      }
      if (!existed) names.insert(file.filename());
      EXPECT_EQ(Names(dir), names);
      struct stat after {};
      if (lstat(file.c_str(), &after) != 0) {
        ADD_FAILURE() << file << " is gone";
        fs::remove_all(dir);
        continue;
      }
      if (S_ISREG(after.st_mode)) {
        const bool changed = outcome != kRefused && outcome != kLoaded;
        const std::string bytes = Read(file);
        EXPECT_EQ(bytes == written[c] ? "new"
                  : bytes == old      ? "old"
                                      : "other",
                  std::string(changed ? "new" : "old"));
      }
      if (outcome == kCreated) {
        EXPECT_EQ(after.st_uid, kUser);
        EXPECT_EQ(after.st_mode & 07777, 0644u);
        EXPECT_EQ(after.st_nlink, 1u);
      } else {
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(AccessList(file), before_acl);
        // Only a replacement is a new file.
        EXPECT_EQ(after.st_ino != before.st_ino, outcome == kReplaced);
      }
      if (!kind.linked.empty()) {
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(dir / file_name, error), kind.linked);
      }
      if (fs::exists(dir / "second")) {
        EXPECT_EQ(Read(dir / "second"), Read(file));
      }
      fs::remove_all(dir);
    }
  }
}

// Where the system keeps links in shared directories from being followed
// (fs.protected_symlinks), a link another user planted in a directory open
// to all, as /tmp is, leads the write nowhere: neither to a file the user
// may write nor to one not there yet.
TEST(WorkFileRules, ALinkAnotherUserPlantedInASharedDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make other users' files";
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int on = 0;
  if (!(setting >> on) || on == 0) GTEST_SKIP() << "fs.protected_symlinks is off here";
  Session session;
  ASSERT_EQ(chmod(session.Dir().c_str(), 0711), 0);
  const fs::path program = session.Path("cardioid");
  fs::copy_file(testing::CardioidBinary(), program);
  const fs::path mine = session.Path("mine");
  fs::create_directory(mine);
  Own(mine, kUser, kGroup, 0755);
  const fs::path victim = mine / "victim.par";
  Write(victim, kOldParameters);
  Own(victim, kUser, kGroup, 0644);
  for (const fs::path& target : {victim, mine / "new.par"}) {
    SCOPED_TRACE(target);
    const fs::path shared = session.Path("shared");
    fs::create_directory(shared);
    Own(shared, 0, 0, 01777);
    fs::create_symlink(target, shared / "z.par");
    ASSERT_EQ(lchown((shared / "z.par").c_str(), kOtherUser, kOtherUser), 0);
    const Ended run = RunAsUser(program, shared, "wz{Enter}1,2,3{Enter}q");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Read(victim), kOldParameters);
    EXPECT_FALSE(fs::exists(mine / "new.par"));
    fs::remove_all(shared);
  }
}

}  // namespace
}  // namespace cardioid
