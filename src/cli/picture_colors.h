#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/program_state.h"

namespace cardioid {

// How escape counts become the colours of a picture, as Display shows them.
struct Coloring {
  Adapter adapter = Adapter::LeadingEdge;
  ColorMethod method = ColorMethod::Cutoff;
  ColorMap map{};
};

// The program's state after start-up with the coloring in force: its
// adapter, method and map, and the colour lookup they give.
ProgramState ColoringState(const Coloring& coloring);

// The PC colour (0 to 15) each escape count shows in the colour lookup of
// the coloring's method and map, as the program builds it after start-up.
class CountColors {
 public:
  explicit CountColors(const Coloring& coloring);
  uint8_t operator[](int count) const { return colors_[count]; }

 private:
  std::array<uint8_t, 256> colors_{};
};

// The tEXt values of a coloring: "le", "ega" or "cga"; "cutoff" or
// "modular"; the sixteen numbers of the map joined by commas.
std::string AdapterName(Adapter adapter);
std::string MethodName(ColorMethod method);
std::string MapText(const ColorMap& map);

}  // namespace cardioid
