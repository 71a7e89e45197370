#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "image/palette.h"
#include "platform/palette.h"
#include "state/program_state.h"

namespace cardioid {

// How smooth colours are lit by each escaped pixel's distance estimate d
// (in pixels) and the direction its smooth count falls: not at all; `de`,
// each colour's light times tanh d, so that what is thinner than a pixel
// shows dark; `slope`, the smooth count as a surface (its slope 2 / (d ln 2)
// a pixel, downhill that direction) lit from `azimuth` degrees
// counterclockwise from the right, 45 degrees up: the light times
// 1 - strength + strength max(0, cos of the angle between light and normal).
enum class ShadeKind { None, Distance, Slope };
struct Shade {
  ShadeKind kind = ShadeKind::None;
  double azimuth = 45;
  double strength = 0.5;

  bool operator==(const Shade&) const = default;
  // What light a colour keeps, 0 to 1.
  double Factor(double distance, double direction) const;
};

// How escape counts become the colours of a picture, as Display shows them;
// or, `smooth`, continuous counts through a gradient of the map's colours
// that repeats `density` times every 16 counts, shifted by `offset` counts;
// through `palette` instead where it has stops, once a repeat; lit by
// `shade`.
struct Coloring {
  Adapter adapter = Adapter::LeadingEdge;
  ColorMethod method = ColorMethod::Cutoff;
  ColorMap map{};
  bool smooth = false;
  double density = 1;
  double offset = 0;
  Palette palette{};
  Shade shade{};

  bool operator==(const Coloring&) const = default;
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

// The colours of counts up to any iteration limit N: cutoff takes the count
// scaled to 0..255 (floor(n 255 / N)) through the lookup, modular the same
// rule for any count; a count of N takes the lookup's entry for 255, in
// every method. Smooth counts run through the 16 slots' colours in slot
// order, each blended into the next, or through the palette.
class IterationColors {
 public:
  IterationColors(const Coloring& coloring, uint32_t iterations);
  // The PC colour of a count, 1 to N.
  uint8_t operator()(uint32_t count) const;
  // The colour of a pixel's count and its continuous count.
  Rgb Smooth(uint32_t count, double smooth) const;
  // The same at 16 bits a part, for a 48-bit PNG.
  Rgb16 Smooth16(uint32_t count, double smooth) const;
  // The colour of an escaped pixel lit by its shade, from its distance
  // estimate and direction; a pixel that reached the limit is not lit.
  Rgb Smooth(uint32_t count, double smooth, double distance, double direction) const;
  Rgb16 Smooth16(uint32_t count, double smooth, double distance, double direction) const;

 private:
  Coloring coloring_;
  uint32_t iterations_;
  CountColors lookup_;
};

// The density of a picture's smooth colours when none is given, from the
// continuous counts of pairs of neighbouring pixels spread over it whose
// orbits escaped: the gradient moves 0.15 of a map slot at most between
// the median pair, and runs at most eight times over the middle nine tenths
// of the counts; the power of two below that, so that its text is short. 1
// for fewer than two pairs.
double ChosenDensity(std::span<const std::pair<double, double>> pairs);

// A byte of an sRGB colour part as linear light (0 to 1), and back to the
// nearest byte: colours are averaged in linear light.
double LinearLight(uint8_t byte);
uint8_t SrgbByte(double linear);

// The tEXt values of a coloring: "le", "ega" or "cga"; "cutoff" or
// "modular" (or "smooth"); the sixteen numbers of the map joined by commas.
std::string AdapterName(Adapter adapter);
std::string MethodName(const Coloring& coloring);
std::string MapText(const ColorMap& map);
// "de" or "slope"; the light "AZIMUTH,STRENGTH".
std::string ShadeName(ShadeKind kind);
std::string LightText(const Shade& shade);

}  // namespace cardioid
