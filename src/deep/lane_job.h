#pragma once

#include <cstddef>
#include <cstdint>

#include "deep/perturbation.h"
#include "deep/stop.h"

namespace cardioid::deep {

// What the lane kernels read and write, as plain arrays: they are compiled
// for instruction sets the rest of the program may not have, so they share
// no inline code with it.

// One level of the BLA table: skips of 2^level passes.
struct LaneLevel {
  const BlaStep<double>* steps;
  std::size_t size;
};

// How one pixel ended: its passes n and z (Z_m + z where it escaped or
// reached the limit), or unsure, as Perturbation::Advance leaves them.
struct LaneEnd {
  double zr;
  double zi;
  uint64_t n;
  bool unsure;
};

// What a single pass reads for orbit entry m beside Z_m, side by side so that
// one 16-byte load fetches both.
struct LaneEntry {
  // (2 eps) |Z_m|: the rounding of Z_m in the bound.
  double rounding;
  // The radius^2 of the shortest skip from m, or 0 where none starts there.
  double first_radius2;
};

struct LaneJob {
  const Complex<double>* orbit;
  const LaneEntry* entries;  // one for each orbit entry
  // Whether the orbit is exact: escape tests the bound leaves open are then
  // made relative to it, as Perturbation::ExactEscape makes them.
  bool exact;
  std::size_t length;
  const LaneLevel* levels;
  int level_count;
  int first_level;
  const Complex<double>* dc;  // the pixels
  std::size_t count;
  uint32_t limit;
  LaneEnd* out;  // count of them
  const StopFlag* stop;
  // Where distances are asked for, each pixel's d = (dz/dc) step where it
  // ended (count of them), carried as Perturbation::CountWithDistance
  // carries it, with `step` the pixel spacing; none for counts alone.
  Complex<double>* derivative = nullptr;
  double step = 0;
};

// The kernels, one for each lane width; false when the stop was found set.
bool CountLanes4(const LaneJob& job);
bool CountLanes8(const LaneJob& job);

}  // namespace cardioid::deep
