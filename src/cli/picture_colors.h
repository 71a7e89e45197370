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

// The PC colour (0 to 15) each escape count shows: the colour lookup of the
// method and map, built as the program builds it after start-up, through
// the adapter's screen, where CGA shows black for an even colour and white
// for an odd one.
class CountColors {
 public:
  explicit CountColors(const Coloring& coloring);
  uint8_t operator[](int count) const { return colors_[count]; }

 private:
  std::array<uint8_t, 256> colors_{};
};

// The colour a PC colour shows on the adapter's screen.
uint8_t ShownColor(Adapter adapter, int color);

// The tEXt values of a coloring: "le", "ega" or "cga"; "cutoff" or
// "modular"; the sixteen numbers of the map joined by commas.
std::string AdapterName(Adapter adapter);
std::string MethodName(ColorMethod method);
std::string MapText(const ColorMap& map);

}  // namespace cardioid
