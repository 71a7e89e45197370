// The parameter-file reader on any bytes, in the program's own path: the
// file is loaded as the Work file command loads it, and what it reads is
// saved and loaded again.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/program_exit.h"
#include "shell/number_rule.h"
#include "shell/number_text.h"
#include "shell/region.h"

namespace {

using namespace cardioid;

class NoFrontend : public Frontend {
 public:
  void Idle(Pc&) override { FUZZ_CHECK(!"loading or saving a region waits for no key"); }
  void Look(Pc&) override {}
  void Beep(Pc&) override {}
};

void WriteWhole(const char* name, const uint8_t* data, size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);
}

std::string ReadWhole(const char* name) {
  std::string bytes;
  const int fd = open(name, O_RDONLY);
  FUZZ_CHECK(fd >= 0);
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  close(fd);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ScratchDirectory();
  WriteWhole("p.par", data, size);
  const auto expected =
      ReadParameterValues(std::string_view(reinterpret_cast<const char*>(data), size));

  NoFrontend frontend;
  Pc pc(frontend);
  Program p{pc, {}};
  p.state.WorkFile = "p";
  try {
    LoadParameters(p);
  } catch (const ProgramExit& exit) {
    // Only a file that ends before its third value stops the program.
    FUZZ_CHECK(!expected);
    FUZZ_CHECK(exit.status == 1);
    FUZZ_CHECK(exit.message == "cardioid: cannot read 'p.par': input past end of file");
    return 0;
  }
  FUZZ_CHECK(expected);
  const ProgramState& s = p.state;
  for (const double value : {s.cx, s.cy, s.Height}) FUZZ_CHECK(std::isfinite(value));
  FUZZ_CHECK(s.cx == (*expected)[0] && s.cy == (*expected)[1] && s.Height == (*expected)[2]);

  // Stored and loaded again, the region keeps its text: the file is then a
  // fixed point of saving and loading.
  SaveParameters(p);
  const std::string first = ReadWhole("p.par");
  FUZZ_CHECK(first ==
             NumberText(s.cx) + "\r\n" + NumberText(s.cy) + "\r\n" + NumberText(s.Height) + "\r\n");
  LoadParameters(p);
  SaveParameters(p);
  FUZZ_CHECK(ReadWhole("p.par") == first);
  return 0;
}
