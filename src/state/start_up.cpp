/*
 * Fills the program state with its defaults. One cursor runs through the flat constant list and
 * each table takes as many values as it has elements, so the order and sizes of the tables decide
 * what each receives.
 */
#include "state/start_up.h"

#include <algorithm>
#include <array>

namespace cardioid {

namespace {

// CutoffThresholds, RainbowMap and NormalMap, in that order.
constexpr std::array<int16_t, 49> kConstantList = {
    255, 253, 245, 215, 190, 160, 130, 100, 85, 65, 40, 15, 8,  6,  4,  3,  1,  //
    0,   8,   1,   9,   3,   11,  2,   10,  6,  14, 4,  12, 5,  13, 7,  15,     //
    0,   1,   2,   3,   4,   5,   6,   7,   8,  9,  10, 11, 12, 13, 14, 15};

}  // namespace

void SetStartUpValues(ProgramState& state) {
  state.colorMethod = ColorMethod::Cutoff;
  state.adapter = Adapter::LeadingEdge;
  const auto* item = kConstantList.begin();
  const auto fill = [&item](auto& table) {
    std::copy_n(item, table.size(), table.begin());
    item += table.size();
  };
  // The three calls take 17, 16 and 16 values, the 49 of the list; a changed order or size would
  // shift the later tables.
  fill(state.CutoffThresholds);
  fill(state.RainbowMap);
  fill(state.NormalMap);
  state.WorkFile.clear();
  state.MaxX = ScreenWidth - 1;
  state.MaxY = ScreenHeight - 1;
  // Gives the same values as NormalMap: entry k holds k.
  for (int16_t k = 0; k < 16; ++k) state.CurrentMap[k] = k;
}

}  // namespace cardioid
