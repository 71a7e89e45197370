// The key-script file read in pieces, with interrupted reads, up to its limit.
#include "frontends/common/key_script_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/program_exit.h"
#include "platform/system_calls.h"

namespace cardioid {
namespace {

// A source of `length` bytes 'q' that gives at most `piece` bytes a read and
// interrupts every third read, in the place of the system's read.
struct Source {
  std::size_t length = 0;
  std::size_t piece = 1;
  std::size_t served = 0;
  int calls = 0;
};
Source g_source;

ssize_t SourceRead(int, void* data, size_t size) {
  if (++g_source.calls % 3 == 0) {
    errno = EINTR;
    return -1;
  }
  const std::size_t n = std::min({size, g_source.piece, g_source.length - g_source.served});
  std::memset(data, 'q', n);
  g_source.served += n;
  return static_cast<ssize_t>(n);
}

class KeyScriptFile : public ::testing::Test {
 protected:
  // The file /dev/null read as the source, with the limit given.
  static std::string Read(Source source, std::size_t limit = kKeyScriptFileLimit) {
    g_source = source;
    System().read = SourceRead;
    return ReadKeyScriptFile("/dev/null", limit);
  }
  void TearDown() override { System() = kLibc; }

  const SystemCalls kLibc = System();
};

TEST_F(KeyScriptFile, AnEndlessSourceIsReadOnlyToTheLimitAndOneByteMore) {
  constexpr std::size_t kEndless = std::numeric_limits<std::size_t>::max();
  try {
    Read({kEndless, 100'000});
    ADD_FAILURE();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.message, "cardioid: the key script '/dev/null' is larger than 16 MiB");
  }
  EXPECT_EQ(g_source.served, kKeyScriptFileLimit + 1);
}

TEST_F(KeyScriptFile, UpToTheLimitInAnyPiecesIsReadWholeAndOneByteMoreIsRefused) {
  struct Case {
    std::size_t length;
    std::size_t piece;
  };
  for (const Case& c :
       {Case{0, 1}, Case{1, 1}, Case{9, 2}, Case{10, 1}, Case{10, 3}, Case{10, 64}}) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(Read({c.length, c.piece}, 10), std::string(c.length, 'q'));
  }
  for (const Case& c : {Case{11, 1}, Case{11, 4}, Case{5000, 7}}) {
    SCOPED_TRACE(c.length);
    try {
      Read({c.length, c.piece}, 10);
      ADD_FAILURE();
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 2);
      EXPECT_EQ(exit.message, "cardioid: the key script '/dev/null' is larger than 10 bytes");
    }
    EXPECT_EQ(g_source.served, 11u);
  }
}

}  // namespace
}  // namespace cardioid
