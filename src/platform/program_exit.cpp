#include "platform/program_exit.h"

#include <cstring>

namespace cardioid {

void FatalFileError(const char* action, const std::string& name, int error) {
  FatalFileError(action, name, std::strerror(error));
}

void FatalFileError(const char* action, const std::string& name, std::string_view reason) {
  throw ProgramExit{
      1, "cardioid: cannot " + std::string(action) + " '" + name + "': " + std::string(reason)};
}

}  // namespace cardioid
