#pragma once

#include "platform/dos_files.h"
#include "state/program_state.h"

namespace cardioid {

// The Display command: draws the work file's picture in the colours in force
// and holds it until a key is waiting.
void DisplayCommand(Program& p);
// Draws the runs of an open picture file until its end or a waiting key;
// closes the file.
void DrawPicture(Program& p, InputFile& file);

}  // namespace cardioid
