// The command line of the interactive program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

// Runs the program headless and checks how it ends: status 0 for an accepted command line, 2 for
// one it refuses or a key script over the size limit, 1 for a file it cannot open or read. Each
// test makes one Session, whose directory serves all of its runs, so files written before a loop
// are there for every case in it.
TEST(CommandLine, FormsExclusionsAndErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* error;  // the start of standard error
  };
  Session session;
  // Two cases name this file, one alone and one beside --keys, so it has to exist before the loop.
  session.WriteFile("keys", "q");
  for (const Case& c : {
           Case{{"--frontend=headless", "--keys=q"}, 0, ""},
           Case{{"--headless", "--threads=2", "--keys-file=keys"}, 0, ""},
           Case{{"--frontend", "headless", "--threads", "3", "--keys", "q"}, 0, ""},
           Case{{"--headless", "--keys", "q", "--keys-file", "keys"},
                2,
                "cardioid: --keys and --keys-file cannot both be used\nusage: "},
           Case{{"--headless", "--frontend=tty"},
                2,
                "cardioid: the frontends 'headless' and 'tty' cannot both be used\n"},
           Case{{"--frontend=window"}, 2, "cardioid: unknown frontend 'window'\n"},
           Case{{"--headless=yes"}, 2, "cardioid: unknown option '--headless=yes'\n"},
           Case{{"--headless", "--threads"},
                2,
                "cardioid: unknown or incomplete option '--threads'"},
           Case{{"--headless", "--threads=0"}, 2, "cardioid: --threads needs a whole number"},
           Case{{"--headless", "--keys-file", "none"},
                1,
                "cardioid: cannot open 'none': No such file or directory\n"},
       }) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Result result = session.RunArgs(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.err.starts_with(c.error)) << result.err;
    // Every string starts with the empty string, so the check above passes whatever was printed. A
    // case without an error needs this one too.
    if (*c.error == 0) {
      EXPECT_EQ(result.err, "");
    }
  }
}

// A keys file is read to its end, from a pipe too, but never past 16 MiB;
// one that cannot be read is a file error.
TEST(CommandLine, KeysFileFromAPipeUpTo16MiBAndItsErrorsInOneLine) {
  struct Case {
    std::string keys_file;  // shell words
    int status;
    std::string err;
  };
  Session session;
  // 16 << 20 is 16,777,216 bytes, and one more byte is the smallest file past the limit.
  session.WriteFile("over", std::string((16 << 20) + 1, 'q'));
  std::filesystem::create_directory(session.Path("dir"));
  const std::string larger = "' is larger than 16 MiB\n";
  for (const Case& c : {
           Case{"<(echo '{screen s.json}q')", 0, ""},
           Case{"over", 2, "cardioid: the key script 'over" + larger},
           Case{"/dev/zero", 2, "cardioid: the key script '/dev/zero" + larger},
           Case{"/dev/fd/3 3< <(yes)", 2, "cardioid: the key script '/dev/fd/3" + larger},
           Case{"dir", 1, "cardioid: cannot read 'dir': Is a directory\n"},
           Case{"/proc/self/mem", 1,
                "cardioid: cannot read '/proc/self/mem': Input/output error\n"},
       }) {
    SCOPED_TRACE(c.keys_file);
    // The binary is quoted but keys_file is not, so that bash expands <(...) and redirections in
    // it. With exec the status is the program's own, and 2>&1 puts both streams into the output
    // compared below.
    const std::string command = std::string("exec '") + CardioidBinary() +
                                "' --headless --keys-file " + c.keys_file + " 2>&1";
    SpawnOptions options;
    options.dir = session.Dir();
    const Output result = RunForOutput({"bash", "-c", command}, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.err);
  }
  // The first case's script saved this screen, which shows that the keys from the pipe were
  // carried out and not merely accepted.
  EXPECT_EQ(session.LoadScreen("s.json").row, 11);
}

TEST(CommandLine, HelpListsEveryOptionAndVerbAndVersionItsNumber) {
  Session session;
  const Result help = session.RunArgs({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* item :
       {"--frontend sdl|tty|headless", "--headless", "--keys SCRIPT", "--keys-file FILE",
        "--threads N", "--font FILE", "--integer-scale", "--version", "--help",
        "cardioid export NAME", "cardioid render CX,CY,HEIGHT | --from NAME", "--iterations N",
        "cardioid join STRIP.png", "cardioid import IMAGE.png NAME", "cardioid find CX,CY,HEIGHT",
        "cardioid explore", "VERB --help"}) {
    EXPECT_NE(help.out.find(item), std::string::npos) << item;
  }
  EXPECT_EQ(session.RunArgs({"-h"}).out, help.out);
  const Result version = session.RunArgs({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("cardioid ")) << version.out;
  // The number starts at index 9, after "cardioid ". The first character that is neither digit nor
  // dot must be the last one: in "cardioid 1.2" and a line feed that is index 12 of 13 characters.
  EXPECT_EQ(version.out.find_first_not_of("0123456789.", 9), version.out.size() - 1) << version.out;
}

}  // namespace
}  // namespace cardioid::testing
