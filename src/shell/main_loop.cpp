/*
 * Sets the program up, then runs commands one at a time from the main menu. Each command works on
 * the shared Program and returns here, after which the menu is drawn again.
 */
#include "shell/main_loop.h"

#include "display/color_lookup.h"
#include "display/color_map_editor.h"
#include "display/display.h"
#include "files/files_command.h"
#include "fractal/generate.h"
#include "shell/main_menu.h"
#include "shell/options.h"
#include "state/region.h"
#include "state/start_up.h"
#include "zoom/resize.h"

namespace cardioid {

void StartUp(ProgramState& state) {
  SetStartUpValues(state);
  BuildColorLookup(state);
}

void MainLoop(Program& p) {
  for (;;) {
    p.state.MenuChoice = ShowMainMenu(p);
    // Setting bit 0x20 folds the letter to lower case, so 'W' (0x57) matches 'w' (0x77). Index 0
    // is valid because ShowMainMenu returns one-character keys only.
    switch (p.state.MenuChoice[0] | 0x20) {
      case 'w':
        ChooseWorkFile(p);
        break;
      case 'o':
        ChooseEquipment(p);
        break;
      case 'd':
        DisplayCommand(p);
        break;
      case 'g':
        GenerateCommand(p);
        break;
      case 'c':
        ColorMapEditor(p);
        break;
      case 'm':
        ChooseDisplayMethod(p);
        break;
      case 'f':
        FilesCommand(p);
        break;
      case 'r':
        ResizePicture(p);
        break;
      case 'q':
        return;
    }
  }
}

}  // namespace cardioid
