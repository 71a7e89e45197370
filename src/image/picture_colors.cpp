/*
 * Gives escape counts their colours, either from the 16 PC colours or as a continuous blend.
 * ColoringState sets up a program state, CountColors keeps its 256 lookup entries, and
 * IterationColors fits counts of any limit to them. The smooth methods blend map colours or a
 * palette instead, and the overloads with a distance and direction call the plain ones and then
 * dim the result by Shade::Factor. On all these paths a count at the limit takes lookup entry 255,
 * unshaded. Smooth and Smooth16 repeat the same steps, so they must change together.
 */
#include "image/picture_colors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "display/color_lookup.h"
#include "state/start_up.h"

namespace cardioid {

ProgramState ColoringState(const Coloring& coloring) {
  ProgramState state;
  // Start-up values go in first so that they cannot overwrite the coloring, and the lookup is
  // built last, from the finished fields.
  SetStartUpValues(state);
  state.adapter = coloring.adapter;
  state.colorMethod = coloring.method;
  state.CurrentMap = coloring.map;
  BuildColorLookup(state);
  return state;
}

CountColors::CountColors(const Coloring& coloring) {
  const ProgramState state = ColoringState(coloring);
  for (std::size_t count = 0; count < colors_.size(); ++count) {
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

std::string MethodName(const Coloring& coloring) {
  if (coloring.smooth) return "smooth";
  return coloring.method == ColorMethod::Modular ? "modular" : "cutoff";
}

IterationColors::IterationColors(const Coloring& coloring, uint32_t iterations)
    : coloring_(coloring), iterations_(iterations), lookup_(coloring) {}

uint8_t IterationColors::operator()(uint32_t count) const {
  // Must come first: past it count is below iterations_, so the division below is never by zero
  // and its result is at most 254, which leaves entry 255 to the limit.
  if (count >= iterations_) return lookup_[255];
  if (coloring_.method == ColorMethod::Modular) return lookup_[static_cast<int>(count % 16)];
  // 64 bits, as count * 255 outgrows 32 bits above 16,843,009. With a limit of 1000, count 500
  // takes entry 127.
  return lookup_[static_cast<int>(uint64_t{count} * 255 / iterations_)];
}

Rgb IterationColors::Smooth(uint32_t count, double smooth) const {
  if (count >= iterations_) return kPcPalette[lookup_[255]];
  const double value = std::isfinite(smooth) ? smooth : static_cast<double>(count);
  const double turns = (value + coloring_.offset) * coloring_.density / 16;
  // floor, not truncation, so negative turns wrap too: -0.25 becomes 0.75. At density 1 and offset
  // 0 a value of 20 is 1.25 turns, so repeat is 0.25 and the map's blend starts at slot 4.
  const double repeat = turns - std::floor(turns);
  if (!coloring_.palette.Empty()) return coloring_.palette.At(repeat);
  const double place = repeat * 16;
  // A turn a hair below 0 can round repeat up to 1 and place to 16. Slot 15 with `along` 1 then
  // gives slot 0's colour, and no index passes the map's end.
  const int slot = std::min(static_cast<int>(place), 15);
  const double along = place - slot;
  const Rgb from = kPcPalette[coloring_.map[slot] & 15];
  const Rgb to = kPcPalette[coloring_.map[(slot + 1) % 16] & 15];
  // Rounded as std::lround rounds (halves up, the value being between two
  // bytes), without its library call: v - whole is exact, whole being
  // within a factor of 2 of v or 0.
  const auto blend = [along](uint8_t a, uint8_t b) {
    const double v = a + (b - a) * along;
    const auto whole = static_cast<uint8_t>(v);
    return static_cast<uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
  };
  return {blend(from.r, to.r), blend(from.g, to.g), blend(from.b, to.b)};
}

double ChosenDensity(std::span<const std::pair<double, double>> pairs) {
  constexpr double kSlotsAPixel = 0.15;
  constexpr double kMostRuns = 8;
  constexpr double kMost = 1e6;
  if (pairs.size() < 2) return 1;
  std::vector<double> steps, counts;
  for (const auto& [a, b] : pairs) {
    steps.push_back(std::abs(a - b));
    counts.push_back(a);
  }
  // Finds the value at a share of the sorted order without a full sort. nth_element reorders the
  // list, which does no harm as the lists are read only by rank.
  const auto at = [](std::vector<double>& values, double share) {
    const auto place = values.begin() + static_cast<std::ptrdiff_t>(share * (values.size() - 1));
    std::nth_element(values.begin(), place, values.end());
    return *place;
  };
  const double step = at(steps, 0.5);
  const double spread = at(counts, 0.95) - at(counts, 0.05);
  // Density is map slots a count, so a median step of 0.01 allows 15 and a spread of 200 allows
  // 0.64; the smaller wins and goes down to 0.5. A step or spread of 0 sets no limit of its own.
  const double density = std::min({step > 0 ? kSlotsAPixel / step : kMost,
                                   spread > 0 ? kMostRuns * 16 / spread : kMost, kMost});
  // A power of two below, which its text holds in few digits.
  return std::exp2(std::floor(std::log2(density)));
}

Rgb16 IterationColors::Smooth16(uint32_t count, double smooth) const {
  const auto wide = [](Rgb c) {
    return Rgb16{static_cast<uint16_t>(c.r * 257), static_cast<uint16_t>(c.g * 257),
                 static_cast<uint16_t>(c.b * 257)};
  };
  if (count >= iterations_) return wide(kPcPalette[lookup_[255]]);
  const double value = std::isfinite(smooth) ? smooth : static_cast<double>(count);
  const double turns = (value + coloring_.offset) * coloring_.density / 16;
  const double repeat = turns - std::floor(turns);
  if (!coloring_.palette.Empty()) return coloring_.palette.At16(repeat);
  // The map's two slots as a gradient of their own.
  const double place = repeat * 16;
  const int slot = std::min(static_cast<int>(place), 15);
  const Palette slots({{0, kPcPalette[coloring_.map[slot] & 15]},
                       {1, kPcPalette[coloring_.map[(slot + 1) % 16] & 15]}});
  return slots.At16(place - slot);
}

namespace {

// An sRGB colour part, 0 to 1, as linear light, and back.
double ToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double FromLinear(double linear) {
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

uint16_t SrgbPart16(double linear) {
  return static_cast<uint16_t>(std::lround(std::clamp(FromLinear(linear), 0.0, 1.0) * 65535));
}

}  // namespace

double LinearLight(uint8_t byte) {
  return ToLinear(byte / 255.0);
}

uint8_t SrgbByte(double linear) {
  return static_cast<uint8_t>(std::lround(std::clamp(FromLinear(linear), 0.0, 1.0) * 255));
}

double Shade::Factor(double distance, double direction) const {
  switch (kind) {
    case ShadeKind::None:
      return 1;
    case ShadeKind::Distance:
      return std::tanh(distance);
    case ShadeKind::Slope:
      break;
  }
  // The normal of h(x, y) = smooth count, (-dh/dx, -dh/dy, 1), whose slope
  // falls along the direction: (g cos, g sin, 1).
  const double slope = 2 / (distance * std::numbers::ln2);
  const double up = std::numbers::sqrt2 / 2;  // sine and cosine of 45 degrees
  const double light = azimuth * std::numbers::pi / 180;
  const double along =
      slope * up * (std::cos(direction) * std::cos(light) + std::sin(direction) * std::sin(light));
  // The dot product of light and normal over the normal's length, the light having length 1. A
  // distance of 0 makes this NaN, infinity over infinity, and max then returns its first argument,
  // so 0.0 must stay first.
  const double lit = std::max(0.0, (along + up) / std::sqrt(slope * slope + 1));
  return 1 - strength + strength * lit;
}

Rgb IterationColors::Smooth(uint32_t count, double smooth, double distance,
                            double direction) const {
  const Rgb rgb = Smooth(count, smooth);
  // Distance and direction are not read for these pixels, so they need hold nothing meaningful.
  if (count >= iterations_ || coloring_.shade.kind == ShadeKind::None) return rgb;
  const double f = coloring_.shade.Factor(distance, direction);
  // The factor applies to light, not to bytes: half the light of 255 is byte 188, not 128.
  return {SrgbByte(LinearLight(rgb.r) * f), SrgbByte(LinearLight(rgb.g) * f),
          SrgbByte(LinearLight(rgb.b) * f)};
}

Rgb16 IterationColors::Smooth16(uint32_t count, double smooth, double distance,
                                double direction) const {
  const Rgb16 rgb = Smooth16(count, smooth);
  if (count >= iterations_ || coloring_.shade.kind == ShadeKind::None) return rgb;
  const double f = coloring_.shade.Factor(distance, direction);
  const auto lit = [f](uint16_t part) { return SrgbPart16(ToLinear(part / 65535.0) * f); };
  return {lit(rgb.r), lit(rgb.g), lit(rgb.b)};
}

std::string ShadeName(ShadeKind kind) {
  return kind == ShadeKind::Slope ? "slope" : "de";
}

std::string LightText(const Shade& shade) {
  // Each number in the fewest digits that read back the same.
  char text[64];
  // A shortest double takes at most 24 characters, so 32 hold the first number, and the rest of
  // the 64 the comma and the second.
  char* end = std::to_chars(text, text + 32, shade.azimuth).ptr;
  *end++ = ',';
  end = std::to_chars(end, text + sizeof text, shade.strength).ptr;
  return std::string(text, end);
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
