#include "cli/picture_colors.h"

#include "display/color_lookup.h"
#include "shell/main_loop.h"

namespace cardioid {

CountColors::CountColors(const Coloring& coloring) {
  ProgramState state;
  StartUp(state);
  state.colorMethod = coloring.method;
  state.CurrentMap = coloring.map;
  BuildColorLookup(state);
  for (std::size_t count = 0; count < colors_.size(); ++count) {
    colors_[count] = ShownColor(coloring.adapter, state.ColorLookup[count]);
  }
}

uint8_t ShownColor(Adapter adapter, int color) {
  if (adapter == Adapter::CGA) return (color & 1) != 0 ? 15 : 0;
  return static_cast<uint8_t>(color & 15);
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
