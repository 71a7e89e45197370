#include "shell/options.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void ChooseEquipment(Program&) {}
void ChooseDisplayMethod(Program&) {}

}  // namespace cardioid
