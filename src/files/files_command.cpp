#include "files/files_command.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void FilesCommand(Program&) {}

}  // namespace cardioid
