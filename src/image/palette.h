#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/palette.h"

namespace cardioid {

// A colour of 16 bits a part.
struct Rgb16 {
  uint16_t r, g, b;
};

// A colour at a place from 0 to 1 of a gradient.
struct PaletteStop {
  double position = 0;
  Rgb color{};

  bool operator==(const PaletteStop& other) const {
    return position == other.position && color.r == other.color.r && color.g == other.color.g &&
           color.b == other.color.b;
  }
};

// A gradient of RGB stops, positions from 0 to 1 in order; two stops at one
// position make a sharp step there. Empty, it is no palette: smooth counts
// take the map's gradient.
class Palette {
 public:
  Palette() = default;
  explicit Palette(std::vector<PaletteStop> stops) : stops_(std::move(stops)) {}

  bool Empty() const { return stops_.empty(); }
  const std::vector<PaletteStop>& Stops() const { return stops_; }
  // The colour at `place` (0 to 1): blended between the stops around it,
  // the first stop's before it and the last's after it.
  Rgb At(double place) const;
  // The same at 16 bits a part: the blend of the stops' bytes times 257,
  // rounded once.
  Rgb16 At16(double place) const;

  bool operator==(const Palette&) const = default;

 private:
  // The stops each side of `place` and how far along from the first to the
  // second it is.
  struct Between {
    Rgb from, to;
    double along;
  };
  Between Around(double place) const;

  std::vector<PaletteStop> stops_;
};

// What the palette files hold at most.
inline constexpr std::size_t kMaxPaletteBytes = 1 << 20;
inline constexpr std::size_t kMaxPaletteStops = 8192;
inline constexpr int kMaxGradientSegments = 256;

// A palette read, or why not: the line (counted from 1; 0 for the text as a
// whole) and the reason.
struct PaletteRead {
  std::optional<Palette> palette;
  int line = 0;
  std::string reason;
};

// A palette from the text of a file: GIMP's gradient (.ggr, known by its
// first line "GIMP Gradient"), else lines "POSITION #RRGGBB", blank lines
// among them.
PaletteRead ParsePalette(std::string_view text);

// The palette's stops as lines "POSITION #rrggbb", each position the
// shortest text that reads back to it: what ParsePalette reads back the same.
std::string PaletteText(const Palette& palette);

// A palette built into the program by its name; empty for any other name.
std::optional<Palette> BuiltInPalette(std::string_view name);
// The built-in palettes' names, each with what it looks like, a line each.
inline constexpr const char* kBuiltInPalettes =
    "ultra     dark blue, light blue, white, orange, black\n"
    "fire      black, red, orange, pale yellow, black\n"
    "ice       black, deep blue, pale cyan, black\n"
    "grey      black, white, black\n"
    "spectrum  the hues red, yellow, green, cyan, blue, magenta, red";

}  // namespace cardioid
