/*
 * Reads gradient text into colour stops and works out the colour at a place between them.
 * ParsePalette picks a reader by the first line: ParseGradient takes each GIMP segment through
 * ParseSegment and SegmentStops, ParseStops takes plain lines. Both end in the same flat list of
 * stops in rising order, so At and At16 need not know the file's format, and Around leans on that
 * order. A reader gives up at the first fault and returns its line and reason, with no partial
 * palette.
 */
#include "image/palette.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <utility>

#include "platform/program_exit.h"

namespace cardioid {

namespace {

uint8_t Blend(uint8_t a, uint8_t b, double along) {
  // The bytes widen to int, so b - a may be negative: 200 to 100 at 0.25 gives 175. With `along`
  // from 0 to 1 the result lies between a and b and fits the byte.
  return static_cast<uint8_t>(std::lround(a + (b - a) * along));
}

uint16_t Blend16(uint8_t a, uint8_t b, double along) {
  // 255 * 257 is 65535, so a full byte becomes the full 16 bits. Scaling before rounding keeps
  // what lies between two bytes: 0 to 1 at 0.5 gives 129 (128.5 rounded away from zero), not a
  // multiple of 257.
  return static_cast<uint16_t>(std::lround((a + (b - a) * along) * 257));
}

// The lines of a text, a carriage return before a line end dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into `text`, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A last line without a line end has `end` at the size, and removing one more would run past
    // the text. A final line end starts no extra line.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The words of a line, apart by blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

template <class T>
std::optional<T> Number(std::string_view word) {
  T value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character it cannot use, so 0.5x would read as 0.5; hence the
  // test that it reached the word's end.
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> Fraction(std::string_view word) {
  const std::optional<double> value = Number<double>(word);
  // Written as a negation so that NaN, which from_chars reads from the word nan, fails the
  // comparisons and is refused.
  if (!value || !(*value >= 0 && *value <= 1)) return std::nullopt;
  return value;
}

std::optional<Rgb> HexColor(std::string_view word) {
  if (word.size() != 7 || word[0] != '#') return std::nullopt;
  uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    const char* from = word.data() + 1 + 2 * i;
    const auto [end, error] = std::from_chars(from, from + 2, bytes[i], 16);
    if (error != std::errc() || end != from + 2) return std::nullopt;
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

PaletteRead Refused(int line, std::string reason) {
  return {std::nullopt, line, std::move(reason)};
}

std::string Quoted(std::string_view word) {
  std::string quoted(1, '\'');
  quoted += Printable(word);
  quoted += '\'';
  return quoted;
}

PaletteRead ParseStops(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::vector<PaletteStop> stops;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    const std::vector<std::string_view> words = Words(lines[i]);
    // Blank lines are skipped but still counted, so a refusal names the line's place in the whole
    // text.
    if (words.empty()) continue;
    if (words.size() != 2) return Refused(line, "it is not a position and a colour #rrggbb");
    const std::optional<double> position = Fraction(words[0]);
    if (!position) {
      return Refused(line, "the position " + Quoted(words[0]) + " is not a number from 0 to 1");
    }
    // An equal position passes, since two stops at one place make a sharp step; a lower one would
    // break the binary search in Palette::Around.
    if (!stops.empty() && *position < stops.back().position) {
      return Refused(line, "the position " + Quoted(words[0]) + " is before the one above");
    }
    const std::optional<Rgb> color = HexColor(words[1]);
    if (!color) return Refused(line, "the colour " + Quoted(words[1]) + " is not #rrggbb");
    if (stops.size() == kMaxPaletteStops) {
      return Refused(line,
                     "a palette holds at most " + std::to_string(kMaxPaletteStops) + " stops");
    }
    stops.push_back({*position, *color});
  }
  if (stops.size() < 2) return Refused(0, "a palette needs two stops at least");
  return {Palette(std::move(stops)), 0, ""};
}

// A colour of a gradient segment, each part 0 to 1.
struct Color3 {
  double r, g, b;
};

// One segment of a GIMP gradient: its left, middle and right places, its end
// colours, how it blends (0 linear, 1 curved, 2 sine, 3 and 4 spheres
// increasing and decreasing, 5 step) and in what (0 RGB, 1 and 2 hues
// counterclockwise and clockwise).
struct Segment {
  double left, middle, right;
  Color3 from, to;
  int blend, space;
};

// Bends the place so that the middle comes out as 0.5, with a straight run each side: for middle
// 0.25, pos 0.125 gives 0.25 and pos 0.625 gives 0.75. The epsilon tests avoid dividing by a side
// with no width.
double LinearFactor(double middle, double pos) {
  constexpr double kEpsilon = 1e-10;
  if (pos <= middle) return middle < kEpsilon ? 0 : 0.5 * pos / middle;
  return 1 - middle < kEpsilon ? 1 : 0.5 + 0.5 * (pos - middle) / (1 - middle);
}

// How far from the left colour to the right one a place `pos` (0 to 1) of a
// segment is, by GIMP's rules for its blend.
double Factor(int blend, double middle, double pos) {
  switch (blend) {
    case 1:
      return std::pow(pos, std::log(0.5) / std::log(std::max(middle, 1e-10)));
    case 2:
      return (std::sin(-std::numbers::pi / 2 + std::numbers::pi * LinearFactor(middle, pos)) + 1) /
             2;
    case 3: {
      // A quarter circle, fast at first: a linear 0.5 gives about 0.866. Case 4 is its mirror and
      // gives about 0.134.
      const double f = LinearFactor(middle, pos) - 1;
      return std::sqrt(1 - f * f);
    }
    case 4: {
      const double f = LinearFactor(middle, pos);
      return 1 - std::sqrt(1 - f * f);
    }
    case 5:
      return pos >= middle ? 1 : 0;
    default:
      return LinearFactor(middle, pos);
  }
}

// Hue, saturation and value come back in r, g and b, each 0 to 1. Hue counts sixths of the circle
// from red, by the largest part; (1, 0, 0.5) gives -0.5 / 6, wrapped to about 0.917. Greys have no
// hue and take 0, and black takes saturation 0, which avoids both divisions by zero.
Color3 ToHsv(Color3 c) {
  const double high = std::max({c.r, c.g, c.b});
  const double low = std::min({c.r, c.g, c.b});
  const double span = high - low;
  double hue = 0;
  if (span > 0) {
    if (high == c.r) {
      hue = (c.g - c.b) / span;
    } else if (high == c.g) {
      hue = 2 + (c.b - c.r) / span;
    } else {
      hue = 4 + (c.r - c.g) / span;
    }
    hue /= 6;
    if (hue < 0) hue += 1;
  }
  return {hue, high > 0 ? span / high : 0, high};
}

Color3 FromHsv(Color3 c) {
  // Mix may hand over a hue below 0 or above 1; taking off the floor wraps it, so 1.2 becomes 0.2.
  const double h = (c.r - std::floor(c.r)) * 6;
  // A hue a hair below 0 can round to exactly 1 above, making h 6. Held to sector 5 with f at 1,
  // it gives the same colour as hue 0.
  const int sector = std::min(static_cast<int>(h), 5);
  const double f = h - sector;
  const double v = c.b;
  const double p = v * (1 - c.g);
  const double q = v * (1 - c.g * f);
  const double t = v * (1 - c.g * (1 - f));
  switch (sector) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

Color3 Mix(const Segment& s, double f) {
  if (s.space == 0) {
    return {s.from.r + (s.to.r - s.from.r) * f, s.from.g + (s.to.g - s.from.g) * f,
            s.from.b + (s.to.b - s.from.b) * f};
  }
  const Color3 a = ToHsv(s.from);
  const Color3 b = ToHsv(s.to);
  double turn = b.r - a.r;  // counterclockwise, the hue growing
  // Goes the way asked even when it is the longer one. From hue 0.9 to 0.1 counterclockwise, -0.8
  // becomes 0.2 and passes through red; clockwise, it stays -0.8.
  if (s.space == 1 && turn < 0) turn += 1;
  if (s.space == 2 && turn > 0) turn -= 1;
  return FromHsv({a.r + turn * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f});
}

Rgb Bytes(Color3 c) {
  const auto byte = [](double x) { return static_cast<uint8_t>(std::lround(x * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b)};
}

// The stops of a segment: its ends and middle where it blends linearly in
// RGB, so exactly; a step's two colours each side of its middle; else the
// segment sampled at 16 equal parts.
std::vector<PaletteStop> SegmentStops(const Segment& s) {
  const double width = s.right - s.left;
  if (s.blend == 5) {
    return {{s.left, Bytes(s.from)},
            {s.middle, Bytes(s.from)},
            {s.middle, Bytes(s.to)},
            {s.right, Bytes(s.to)}};
  }
  if (s.blend == 0 && s.space == 0) {
    return {{s.left, Bytes(s.from)}, {s.middle, Bytes(Mix(s, 0.5))}, {s.right, Bytes(s.to)}};
  }
  constexpr int kParts = 16;
  // The segment's places are on the whole gradient, while Factor wants the middle as a share of
  // the segment. A segment of no width has no such share and takes 0.5.
  const double middle = width > 0 ? (s.middle - s.left) / width : 0.5;
  std::vector<PaletteStop> stops;
  for (int k = 0; k <= kParts; ++k) {
    const double pos = static_cast<double>(k) / kParts;
    // The last stop takes s.right itself, since left + width may round to a slightly different
    // number.
    const double place = k == kParts ? s.right : s.left + width * pos;
    stops.push_back({place, Bytes(Mix(s, Factor(s.blend, middle, pos)))});
  }
  return stops;
}

// A segment line: left, middle, right, the two colours with their alpha,
// the blend and the space, and GIMP's two optional colour kinds, taken as
// the colours written.
std::optional<Segment> ParseSegment(std::string_view line, std::string& why) {
  const std::vector<std::string_view> words = Words(line);
  if (words.size() != 13 && words.size() != 15) {
    why = "a segment is 13 or 15 numbers, not " + std::to_string(words.size());
    return std::nullopt;
  }
  // Three places, then red, green, blue and alpha of each end: v[6] and v[10] are the alphas,
  // checked for range but left out of the Segment.
  double v[11];
  for (int i = 0; i < 11; ++i) {
    const std::optional<double> value = Fraction(words[i]);
    if (!value) {
      why = "the number " + Quoted(words[i]) + " is not from 0 to 1";
      return std::nullopt;
    }
    v[i] = *value;
  }
  std::optional<int> kinds[4];
  for (int i = 0; i < static_cast<int>(words.size()) - 11; ++i)
    kinds[i] = Number<int>(words[11 + i]);
  if (!kinds[0] || *kinds[0] < 0 || *kinds[0] > 5) {
    why = "the blend " + Quoted(words[11]) + " is not 0 to 5";
    return std::nullopt;
  }
  if (!kinds[1] || *kinds[1] < 0 || *kinds[1] > 2) {
    why = "the colour space " + Quoted(words[12]) + " is not 0, 1 or 2";
    return std::nullopt;
  }
  if (words.size() == 15 && (!kinds[2] || !kinds[3])) {
    why = "the colour kinds are not whole numbers";
    return std::nullopt;
  }
  if (!(v[0] <= v[1] && v[1] <= v[2])) {
    why = "its left, middle and right are not in order";
    return std::nullopt;
  }
  return Segment{v[0], v[1], v[2], {v[3], v[4], v[5]}, {v[7], v[8], v[9]}, *kinds[0], *kinds[1]};
}

PaletteRead ParseGradient(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::size_t at = 1;
  if (at < lines.size() && lines[at].starts_with("Name:")) ++at;
  if (at >= lines.size()) return Refused(0, "the gradient ends before its number of segments");
  const int count_line = static_cast<int>(at) + 1;
  const std::vector<std::string_view> count_words = Words(lines[at]);
  const std::optional<int> count =
      count_words.size() == 1 ? Number<int>(count_words[0]) : std::nullopt;
  if (!count || *count < 1 || *count > kMaxGradientSegments) {
    return Refused(count_line, "the number of segments is not a whole number from 1 to " +
                                   std::to_string(kMaxGradientSegments));
  }
  std::vector<PaletteStop> stops;
  double end = 0;                  // where the segments so far end
  constexpr double kSlack = 1e-6;  // the files' six decimals
  for (int k = 0; k < *count; ++k) {
    const std::size_t index = at + 1 + static_cast<std::size_t>(k);
    const int line = static_cast<int>(index) + 1;
    if (index >= lines.size()) {
      return Refused(0, "the gradient ends after " + std::to_string(k) + " of its " +
                            std::to_string(*count) + " segments");
    }
    std::string why;
    // A blank line here has no words and is refused, unlike blank lines among plain stops.
    const std::optional<Segment> segment = ParseSegment(lines[index], why);
    if (!segment) return Refused(line, why);
    if (std::abs(segment->left - end) > kSlack) {
      return Refused(line, "the segment does not start where the one before ends");
    }
    end = segment->right;
    // Within the slack a segment may start just before the last stop, say at 0.3333330 after
    // 0.3333335; raising its stops to that position keeps them in order.
    for (PaletteStop stop : SegmentStops(*segment)) {
      // Where one segment ends as the next starts, one stop says it.
      if (!stops.empty()) stop.position = std::max(stop.position, stops.back().position);
      // A stop is dropped when place and colour both match the last one; another colour at the
      // same place stays and makes a sharp step.
      if (stops.empty() || !(stop == stops.back())) stops.push_back(stop);
    }
  }
  if (std::abs(end - 1) > kSlack) return Refused(0, "the segments do not end at 1");
  for (std::size_t index = at + 1 + static_cast<std::size_t>(*count); index < lines.size();
       ++index) {
    if (!Words(lines[index]).empty()) {
      return Refused(static_cast<int>(index) + 1, "it follows the gradient's last segment");
    }
  }
  return {Palette(std::move(stops)), 0, ""};
}

}  // namespace

Palette::Between Palette::Around(double place) const {
  // Finds the first stop beyond `place`, so a place exactly on a double stop takes the second
  // colour. The two stops blended then differ in position, and the division below cannot be by
  // zero. There must be at least one stop, as front and back need it; IterationColors asks Empty
  // first.
  const auto after =
      std::upper_bound(stops_.begin(), stops_.end(), place,
                       [](double value, const PaletteStop& stop) { return value < stop.position; });
  if (after == stops_.begin()) return {stops_.front().color, stops_.front().color, 0};
  if (after == stops_.end()) return {stops_.back().color, stops_.back().color, 0};
  const PaletteStop& from = *(after - 1);
  return {from.color, after->color, (place - from.position) / (after->position - from.position)};
}

Rgb Palette::At(double place) const {
  const auto [from, to, along] = Around(place);
  return {Blend(from.r, to.r, along), Blend(from.g, to.g, along), Blend(from.b, to.b, along)};
}

Rgb16 Palette::At16(double place) const {
  const auto [from, to, along] = Around(place);
  return {Blend16(from.r, to.r, along), Blend16(from.g, to.g, along), Blend16(from.b, to.b, along)};
}

PaletteRead ParsePalette(std::string_view text) {
  if (text.size() > kMaxPaletteBytes) {
    return Refused(0,
                   "a palette file holds at most " + std::to_string(kMaxPaletteBytes) + " bytes");
  }
  const std::vector<std::string_view> lines = Lines(text);
  if (!lines.empty() && lines[0] == "GIMP Gradient") return ParseGradient(text);
  return ParseStops(text);
}

std::string PaletteText(const Palette& palette) {
  std::string text;
  for (const PaletteStop& stop : palette.Stops()) {
    char position[32];
    const auto end = std::to_chars(position, position + sizeof position, stop.position).ptr;
    char color[8];
    std::snprintf(color, sizeof color, "#%02x%02x%02x", stop.color.r, stop.color.g, stop.color.b);
    if (!text.empty()) text += '\n';
    text += std::string(position, end) + " " + color;
  }
  return text;
}

std::optional<Palette> BuiltInPalette(std::string_view name) {
  // Takes the palette without a test, so each text below must be one that ParseStops accepts. Each
  // also ends in the colour it starts with, so repeats join without a seam.
  const auto stops = [](std::string_view text) { return *ParseStops(text).palette; };
  if (name == "ultra") {
    return stops(
        "0 #000764\n0.16 #206bcb\n0.42 #edffff\n0.6425 #ffaa00\n0.8575 #000200\n1 #000764");
  }
  if (name == "fire") return stops("0 #000000\n0.3 #c00000\n0.55 #ff8000\n0.8 #ffff90\n1 #000000");
  if (name == "ice") return stops("0 #000000\n0.35 #0838a0\n0.7 #c0f4ff\n1 #000000");
  if (name == "grey") return stops("0 #000000\n0.5 #ffffff\n1 #000000");
  if (name == "spectrum") {
    return stops(
        "0 #ff0000\n0.16666666666666666 #ffff00\n0.3333333333333333 #00ff00\n0.5 #00ffff\n"
        "0.6666666666666666 #0000ff\n0.8333333333333334 #ff00ff\n1 #ff0000");
  }
  return std::nullopt;
}

}  // namespace cardioid
