/*
 * Turns a coloring into a table of PC colours by escape count, taken from the program's own colour
 * lookup, and into the strings that name it in a picture's metadata.
 */
#include "cli/picture_colors.h"

#include "display/color_lookup.h"
#include "state/start_up.h"

namespace cardioid {

ProgramState ColoringState(const Coloring& coloring) {
  ProgramState state;
  SetStartUpValues(state);
  state.adapter = coloring.adapter;
  state.colorMethod = coloring.method;
  state.CurrentMap = coloring.map;
  // Built last, because it works from the state: the start-up values go in first and the
  // coloring's fields replace them.
  BuildColorLookup(state);
  return state;
}

CountColors::CountColors(const Coloring& coloring) {
  const ProgramState state = ColoringState(coloring);
  for (std::size_t count = 0; count < colors_.size(); ++count) {
    // Keeps the low four bits, so an entry of 18 would show as 2.
    colors_[count] = static_cast<uint8_t>(state.ColorLookup[count] & 15);
  }
}

std::string AdapterName(Adapter adapter) {
  switch (adapter) {
    case Adapter::EGA:
      return "ega";
    case Adapter::CGA:
      return "cga";
    case Adapter::LeadingEdge:
      break;
  }
  return "le";
}

std::string MethodName(ColorMethod method) {
  return method == ColorMethod::Modular ? "modular" : "cutoff";
}

std::string MapText(const ColorMap& map) {
  std::string text;
  for (const int16_t color : map) {
    if (!text.empty()) text += ',';
    text += std::to_string(color);
  }
  return text;
}

}  // namespace cardioid
