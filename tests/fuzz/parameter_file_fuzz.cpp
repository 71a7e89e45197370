// The parameter-file reader on any bytes, in the program's own path: the
// file is loaded as the Work file command loads it, and what it reads is
// saved and loaded again, twice.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/program_exit.h"
#include "state/number_text.h"
#include "state/parameter_file.h"
#include "state/region.h"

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

std::array<double, 3> Region(const ProgramState& s) {
  return {s.cx, s.cy, s.Height};
}

// Saves the region, checks the file holds its text form, and loads it again.
std::array<double, 3> SaveAndLoad(Program& p) {
  const std::array<double, 3> saved = Region(p.state);
  SaveParameters(p);
  std::string text;
  for (const double value : saved) text += NumberText(value) + "\r\n";
  FUZZ_CHECK(ReadWhole("p.par") == text);
  LoadParameters(p);
  return Region(p.state);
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
  p.state.WorkFile.push_back('p');  // not = "p": a false -Wrestrict of GCC 12 under ASan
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
  const std::array<double, 3> loaded = Region(p.state);
  for (const double value : loaded) FUZZ_CHECK(std::isfinite(value));
  FUZZ_CHECK(loaded == *expected);

  // Saved, the region is written in its text form and reads back to within
  // its 16 digits; saved and loaded once more, it no longer changes.
  const std::array<double, 3> once = SaveAndLoad(p);
  for (int i = 0; i < 3; ++i) {
    FUZZ_CHECK(std::fabs(once[i] - loaded[i]) <= 6.2e-16 * std::fabs(loaded[i]) + DBL_TRUE_MIN);
  }
  FUZZ_CHECK(SaveAndLoad(p) == once);
  return 0;
}
