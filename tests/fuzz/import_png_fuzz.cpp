// `cardioid import` on any bytes as the image: the PNG reader finds the
// region in its chunks and the parameter file is written, or the image is
// refused in one line naming it, with status 1, and nothing is written.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/import_command.h"
#include "fuzz_support.h"
#include "image/png_metadata.h"
#include "platform/program_exit.h"
#include "state/parameter_file.h"

namespace {

using namespace cardioid;

void WriteWhole(const char* name, const uint8_t* data, size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);
}

void CheckRefusal(const ProgramExit& exit) {
  FUZZ_CHECK(exit.status == 1);
  const std::string_view message = exit.message;
  constexpr std::string_view kStart = "cardioid: cannot read 'image.png': ";
  FUZZ_CHECK(message.starts_with(kStart));
  const std::string_view reason = message.substr(kStart.size());
  const std::string no_region = std::string("it holds no ") + kRegionKeyword;
  const std::string its_region = std::string("its ") + kRegionKeyword + " '";
  FUZZ_CHECK(reason == "not a PNG image" || reason == no_region ||
             (reason.starts_with(its_region) && reason.ends_with("' is not three numbers")));
  FUZZ_CHECK(Printable(message) == message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ScratchDirectory();
  fuzz::EmptyScratchDirectory();
  WriteWhole("image.png", data, size);
  const std::vector<std::string> args = {"image.png", "out"};
  try {
    ImportCommand(args);
  } catch (const ProgramExit& exit) {
    CheckRefusal(exit);
    FUZZ_CHECK(!std::filesystem::exists("out.par"));
    return 0;
  }
  // Only a region in a text chunk of a PNG makes a parameter file.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(bytes.starts_with("\x89PNG\r\n\x1a\n"));
  FUZZ_CHECK(bytes.find(std::string("tEXt") + kRegionKeyword + '\0') != bytes.npos);
  for (const double value : ReadParameterFile("out.par")) FUZZ_CHECK(std::isfinite(value));
  return 0;
}
