// File errors: a parameter or picture file that cannot be created, read or
// written ends the program with status 1 and the one-line report, and every
// file that was there before is left byte for byte as it was, with nothing
// added beside it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "support/child_process.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Child;
using testing::Session;

const std::string kFullView = "-.5 \r\n 0 \r\n 2.5 \r\n";
// 501 runs of 255 and one of 245 make 128000 pixels, which is 640 by 200, in 1004 bytes.
const std::string kUniformPicture = [] {
  std::string runs;
  for (int i = 0; i < 501; ++i) runs += "\xFF\x02";
  return runs + "\xF5\x02";
}();

// What a directory holds: each entry's file contents, link target, or kind.
std::map<std::string, std::string> Contents(const Session& session) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(session.Dir())) {
    const std::string name = entry.path().filename().string();
    // Links are tested first because is_directory follows them, and reading through a link to
    // /dev/full would never end.
    if (entry.is_symlink()) {
      contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "directory";
    } else {
      contents[name] = session.ReadFile(name);
    }
  }
  return contents;
}

TEST(FileFault, EndsWithTheReportAndLeavesEveryFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const Session&)> setup;  // beside keep.par and keep.pic
    const char* keys;
    // A write past this limit raises SIGXFSZ, whose default action kills the process, so the
    // expected status 1 also shows that the program outlives the signal.
    std::optional<rlim_t> file_size_limit;
    const char* report;
  };
  const auto directory = [](const char* name) {
    // The returned function outlives this call, so name is captured by value; the string literals
    // it points to last.
    return [=](const Session& s) { std::filesystem::create_directory(s.Path(name)); };
  };
  const auto link = [](const char* name, const char* target) {
    return [=](const Session& s) {
      // create_symlink fails on a name already taken, as keep.par is; remove does nothing when
      // there is none, as with full.par.
      std::filesystem::remove(s.Path(name));
      std::filesystem::create_symlink(target, s.Path(name));
    };
  };
  const auto device_picture = [](const Session& s) {
    // With a readable full.par the keys need no values after the name and go straight to g, so the
    // picture file is the first one to fail.
    s.WriteFile("full.par", kFullView);
    std::filesystem::create_symlink("/dev/full", s.Path("full.pic"));
  };
  const auto picture_directory = [](const Session& s) {
    s.WriteFile("dir.par", kFullView);
    std::filesystem::create_directory(s.Path("dir.pic"));
  };
  const auto nothing = [](const Session&) {};
  // /proc/self/mem is a regular file to the size test, and reading its
  // first byte fails: a file that opens but cannot be read.
  for (const Case& c : {
           // The text after w is the work file's name; where it has no regular parameter file, 1 2
           // 3 are typed as the values. The limits leave room for the files being replaced, 1004
           // bytes under 4096 and 15 under 20, so only the new contents are too large.
           Case{"a parameter file named like a directory",
                directory("dir.par"),
                "wdir{Enter}1 2 3{Enter}",
                {},
                "cannot create 'dir.par': Is a directory"},
           Case{"a parameter file in a missing directory",
                nothing,
                "wnodir/x{Enter}1 2 3{Enter}",
                {},
                "cannot create 'nodir/x.par': No such file or directory"},
           Case{"a picture file named like a directory",
                picture_directory,
                "wdir{Enter}g",
                {},
                "cannot create 'dir.pic': Is a directory"},
           Case{"a parameter file that cannot be read",
                link("keep.par", "/proc/self/mem"),
                "wkeep{Enter}",
                {},
                "cannot read 'keep.par': Input/output error"},
           Case{"a picture file that cannot be read",
                link("keep.pic", "/proc/self/mem"),
                "wkeep{Enter}d",
                {},
                "cannot read 'keep.pic': Input/output error"},
           Case{"a parameter file that is a device",
                link("full.par", "/dev/full"),
                "wfull{Enter}1 2 3{Enter}",
                {},
                "cannot create 'full.par': not a regular file"},
           Case{"a picture file that is a device",
                device_picture,
                "wfull{Enter}g",
                {},
                "cannot create 'full.pic': not a regular file"},
           Case{"a picture past the file-size limit", nothing, "wkeep{Enter}gy", 4096,
                "cannot write 'keep.pic': File too large"},
           Case{"a parameter file past the file-size limit, replacing one",
                [](const Session& s) { s.WriteFile("other.par", " 1 \r\n 2 \r\n 3 \r\n"); },
                "wkeep{Enter}r{Enter}{Enter}yother{Enter}", 20,
                "cannot write 'other.par': File too large"},
       }) {
    SCOPED_TRACE(c.what);
    Session session;
    session.WriteFile("keep.par", kFullView);
    session.WriteFile("keep.pic", kUniformPicture);
    // Setup comes after the two files so that it can replace them, and before the snapshot so that
    // its links and directories count as already there.
    c.setup(session);
    const auto before = Contents(session);

    Child child(session.Dir(), {"--headless", "--threads", "4", "--keys", c.keys},
                c.file_size_limit);
    // Wait comes first, since it is what fills the text Err returns.
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_EQ(child.Err(), std::string("cardioid: ") + c.report + "\n");
    // Comparing whole maps finds a changed file, a missing one and a stray one alike.
    EXPECT_EQ(Contents(session), before);
  }
}

}  // namespace
}  // namespace cardioid
