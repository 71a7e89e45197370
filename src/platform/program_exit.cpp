#include "platform/program_exit.h"

#include <cstring>

namespace cardioid {

void FatalFileError(const char* action, const std::string& name, int error) {
  throw ProgramExit{
      1, "cardioid: cannot " + std::string(action) + " '" + name + "': " + std::strerror(error)};
}

}  // namespace cardioid
