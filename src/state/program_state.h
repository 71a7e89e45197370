#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace cardioid {

enum class Adapter : int16_t { LeadingEdge = 1, CGA = 3, EGA = 4 };
enum class ColorMethod : int16_t { Cutoff = 1, Modular = 2 };

using ColorMap = std::array<int16_t, 16>;

// The one program-wide record. Every value starts at 0 or empty; start-up
// sets the rest.
struct ProgramState {
  std::string WorkFile;
  double cx = 0;
  double cy = 0;
  double Height = 0;
  double LeftEdge = 0;
  double TopEdge = 0;
  int16_t MaxX = 0;
  int16_t MaxY = 0;
  Adapter adapter{};
  ColorMethod colorMethod{};
  ColorMap CurrentMap{};
  ColorMap NormalMap{};
  ColorMap RainbowMap{};
  std::array<int16_t, 17> CutoffThresholds{};
  std::array<int16_t, 256> ColorLookup{};
  std::string MenuChoice;
};

// What every command works on: the program state, the PC it runs on, and
// the worker threads that Generate may use.
struct Program {
  Pc& pc;
  ProgramState state;
  int threads = 1;
};

}  // namespace cardioid
