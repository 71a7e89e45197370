#include "shell/region.h"

// Not built yet: the command returns to the menu at once.
namespace cardioid {

void ChooseWorkFile(Program&) {}
void AskFileName(Program&, int, int) {}
void AskRegion(Program&) {}
void SaveParameters(Program&) {}
void LoadParameters(Program&) {}
void DeriveRegionEdges(ProgramState&) {}
bool CheckWorkFile(Program&) {
  return false;
}

}  // namespace cardioid
