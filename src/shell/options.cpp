/*
 * Runs the two menu commands that set display options in the program state. Both wait by polling
 * through NextKey, but ChooseEquipment repeats until a listed letter arrives, while
 * ChooseDisplayMethod accepts the first key whatever it is. The equipment table drives both the
 * drawn lines and the accepted letters.
 */
#include "shell/options.h"

#include <string>

#include "display/color_lookup.h"
#include "shell/main_menu.h"

namespace cardioid {

namespace {

struct Equipment {
  int row;
  const char* text;
  char key;
  Adapter adapter;
};

// The key letters must be lower case, since the typed letter is folded to lower case before the
// comparison.
constexpr Equipment kEquipment[] = {
    {5, "Leading Edge 16 color graphics", 'l', Adapter::LeadingEdge},
    {7, "CGA high resolution 2 color graphics", 'c', Adapter::CGA},
    {9, "EGA 16 color graphics", 'e', Adapter::EGA},
};

// Takes keys until one arrives; nothing is echoed.
std::string NextKey(Pc& pc) {
  for (;;) {
    std::string key = pc.PollKey();
    if (!key.empty()) return key;
  }
}

}  // namespace

void ChooseEquipment(Program& p) {
  TextScreen& text = p.pc.text;
  text.Clear();
  for (const Equipment& e : kEquipment) DrawMenuItem(p.pc, 1, e.row, e.text);
  text.Locate(11, 5);
  text.PrintLine("NOTE: You may lock up your computer");
  text.Locate(12, 11);
  text.PrintLine("if you choose equipment not on your machine!");
  for (;;) {
    const std::string key = NextKey(p.pc);
    // Skips keys whose text is longer than one character, so that their first character is not
    // taken for a letter.
    if (key.size() != 1) continue;
    for (const Equipment& e : kEquipment) {
      if ((key[0] | 0x20) == e.key) {
        p.state.adapter = e.adapter;
        return;
      }
    }
  }
}

void ChooseDisplayMethod(Program& p) {
  p.pc.text.NewLine();
  p.pc.text.PrintLine("Display method (Cutoff/Modular) ==> ");
  // Only lower-case "m" chooses modular; every other key, "M" too, is cutoff.
  p.state.colorMethod = NextKey(p.pc) == "m" ? ColorMethod::Modular : ColorMethod::Cutoff;
  BuildColorLookup(p.state);
}

}  // namespace cardioid
