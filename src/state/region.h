#pragma once

#include <string>
#include <string_view>

#include "state/program_state.h"

namespace cardioid {

// The Work file command: name, then the region loaded or asked for.
void ChooseWorkFile(Program& p);
// The framed name entry with its top left corner at row, column; sets WorkFile.
void AskFileName(Program& p, int row, int column);
// Asks for cx, cy and Height and stores them.
void AskRegion(Program& p);
void SaveParameters(Program& p);
void LoadParameters(Program& p);
void DeriveRegionEdges(ProgramState& state);
// True when the work file's picture file exists; asks for a name first when
// there is none.
bool CheckWorkFile(Program& p);

}  // namespace cardioid
