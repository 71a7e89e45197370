#include "state/file_size.h"

#include <algorithm>
#include <limits>

#include "platform/dos_files.h"

namespace cardioid {

int32_t FileSize(const std::string& name) {
  // A size beyond the 32-bit result is reported as the largest one, never as
  // a negative number that would read as a missing file.
  const int64_t size = DosFileSize(name);
  return static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
}

bool FileExists(const std::string& name) {
  return FileSize(name) >= 0;
}

}  // namespace cardioid
