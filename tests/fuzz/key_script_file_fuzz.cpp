// The key-script file reader on any file text, any limit and any pattern of
// short, interrupted and failing reads: it returns the whole text when it
// fits the limit, refuses a longer one with status 2, and ends with status 1
// at a failed read; it never asks for more than the limit and one byte.
//
// The input: two bytes for the limit (taken modulo the text's length and 2,
// so that the text fits about half the time), a byte that seeds the pattern
// of reads, a byte naming the read that fails (0 for none), then the text.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "frontends/common/key_script_file.h"
#include "fuzz_support.h"
#include "platform/program_exit.h"
#include "platform/system_calls.h"

namespace {

using namespace cardioid;

// The file as the reads of this input see it.
struct Source {
  std::string_view text;
  std::size_t limit = 0;
  uint32_t pattern = 0;
  int failing_call = 0;
  int calls = 0;
  std::size_t served = 0;
  bool failed = false;
};
Source g_source;

ssize_t SourceRead(int, void* data, size_t size) {
  Source& s = g_source;
  FUZZ_CHECK(s.served + size <= s.limit + 1);
  if (++s.calls == s.failing_call) {
    s.failed = true;
    errno = EIO;
    return -1;
  }
  s.pattern = s.pattern * 1103515245 + 12345;
  const uint32_t roll = s.pattern >> 16;
  if (roll % 5 == 0) {
    errno = EINTR;
    return -1;
  }
  const std::size_t n = std::min({size, std::size_t{1} + roll % 300, s.text.size() - s.served});
  std::memcpy(data, s.text.data() + s.served, n);
  s.served += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
  g_source = Source{text, (data[0] | data[1] << 8) % (text.size() + 2), data[2], data[3]};
  const SystemCalls libc = System();
  System().read = SourceRead;
  std::string read;
  try {
    read = ReadKeyScriptFile("/dev/null", g_source.limit);
  } catch (const ProgramExit& exit) {
    System() = libc;
    if (exit.status == 1) {
      FUZZ_CHECK(g_source.failed);
      FUZZ_CHECK(exit.message == "cardioid: cannot read '/dev/null': Input/output error");
    } else {
      FUZZ_CHECK(exit.status == 2 && !g_source.failed);
      FUZZ_CHECK(exit.message.starts_with("cardioid: the key script '/dev/null' is larger than "));
      FUZZ_CHECK(text.size() > g_source.limit && g_source.served == g_source.limit + 1);
    }
    return 0;
  }
  System() = libc;
  FUZZ_CHECK(!g_source.failed && read == text && text.size() <= g_source.limit);
  return 0;
}
