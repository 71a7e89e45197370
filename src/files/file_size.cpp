#include "files/file_size.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

int32_t FileSize(const std::string&) {
  return -1;
}
bool FileExists(const std::string&) {
  return false;
}

}  // namespace cardioid
