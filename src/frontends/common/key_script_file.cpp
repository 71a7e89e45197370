#include "frontends/common/key_script_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/program_exit.h"
#include "platform/system_calls.h"

namespace cardioid {

namespace {

// An open descriptor, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path)
      : fd_(System().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0)) {
    if (fd_ < 0) FatalFileError("open", path, errno);
  }
  ~OpenFile() { System().close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string ReadKeyScriptFile(const std::string& path, std::size_t limit) {
  const OpenFile file(path);
  // The text grows as it arrives: a pipe tells no size, and a file's size
  // may be a sparse file's or a device's.
  constexpr std::size_t kChunk = 64 * 1024;
  std::string text;
  const std::size_t most = limit + 1;
  while (text.size() < most) {
    const std::size_t wanted = std::min(kChunk, most - text.size());
    const std::size_t had = text.size();
    text.resize(had + wanted);
    const ssize_t n = System().read(file.fd(), text.data() + had, wanted);
    const int error = errno;
    text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n == 0) return text;
    if (n < 0 && error != EINTR) FatalFileError("read", path, error);
  }
  throw ProgramExit{
      2, "cardioid: the key script '" + Printable(path) + "' is larger than " + SizeText(limit)};
}

}  // namespace cardioid
