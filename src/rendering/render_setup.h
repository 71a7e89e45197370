#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deep/deep_render.h"
#include "image/picture_colors.h"
#include "image/png_stream.h"
#include "rendering/command_line.h"

namespace cardioid {

// What render and the explorer share of a picture's settings: its region as
// text and as doubles, the choice of arithmetic, the tEXt chunks that let
// `render --from` make the picture again, and the colours of its rows.

inline constexpr const char* kIterationsKeyword = "Cardioid-Iterations";
inline constexpr const char* kArithmeticKeyword = "Cardioid-Arithmetic";
inline constexpr const char* kVerifiedKeyword = "Cardioid-Verified";
inline constexpr const char* kDensityKeyword = "Cardioid-Density";
inline constexpr const char* kOffsetKeyword = "Cardioid-Offset";
// The stops of the palette smooth counts run through, as PaletteText writes them.
inline constexpr const char* kPaletteKeyword = "Cardioid-Palette";
// "16" for a PNG of 16 bits a colour part.
inline constexpr const char* kDepthKeyword = "Cardioid-Depth";
// The sub-pixels a pixel's colour is the mean of, when more than one.
inline constexpr const char* kSamplesKeyword = "Cardioid-Samples";
// How the smooth colours are lit, "de" or "slope", and for slope the light,
// "AZIMUTH,STRENGTH".
inline constexpr const char* kShadeKeyword = "Cardioid-Shade";
inline constexpr const char* kLightKeyword = "Cardioid-Light";
// The reference point an exact picture counts about where it is an earlier
// view's, "CX,CY" with every digit, and its orbit's precision and, for a
// nucleus, period: "BITS bits" or "BITS bits, period P".
inline constexpr const char* kReferenceKeyword = "Cardioid-Reference";
inline constexpr const char* kReferenceOrbitKeyword = "Cardioid-Reference-Orbit";

// Whether `text` ends with `end` (lower case), letter case ignored.
bool EndsWith(std::string_view text, std::string_view end);

// An option's value as a PNG holds it, and where, for messages: a tEXt
// chunk's keyword, or "IHDR size".
struct ImageOption {
  std::string value;
  std::string chunk;
};

// The region of a picture: its text with every digit given, the doubles of
// the program's own loop, and the options a PNG it came from was made with.
struct RenderRegion {
  deep::ExactRegion exact;
  std::array<double, 3> values{};
  std::map<std::string, ImageOption> defaults;  // option name to its value
  std::string image;                            // the PNG, where it came from one
  // The earlier view's reference its picture counts about, where it does.
  std::optional<deep::KeptReference> reference;
};

// The region of a text; an empty region and the reason it is refused
// ("the region '...' is not three numbers ...") when it is not one.
std::pair<std::optional<RenderRegion>, std::string> RegionOfText(const std::string& text);
// The region and options of a PNG that render or the explorer wrote, a
// strip's rows among them; a file error when it holds none.
RenderRegion RegionOfImage(const std::string& image);
// The region of the work file NAME (NAME.par); a file error when it has none.
RenderRegion RegionOfWorkFile(const std::string& name);
// The region that --from names: a PNG's (IMAGE.png), else a work file's; a
// file error naming the file where it is neither, such as file.ppm.
RenderRegion RegionOfSource(const std::string& from);

// How a region is written, for a command line that gives it in pieces.
inline constexpr const char* kRegionForm =
    "a region is one word CX,CY,HEIGHT, with commas, such as -0.5,0,2.5";

// The region of a verb's command line: its one operand, or --from a PNG or
// a work file's name, else the region of `fallback` where the verb has one;
// a usage error when neither (and no fallback) or both are given.
RenderRegion RegionOfArguments(const VerbArguments& args, const VerbSyntax& syntax,
                               std::optional<std::string_view> fallback = std::nullopt);

// A number of type T from low to high, the whole text in C's notation
// (digits only for a whole number); empty for any other text, NaN included.
template <class T>
std::optional<T> ParseInRange(std::string_view text, T low, T high) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !(value >= low && value <= high)) {
    return std::nullopt;
  }
  return value;
}

// The smooth colours' gradient from the command line: --map, --density
// (above 0, up to 10^6) and --offset (-10^15 to 10^15), each read through
// `option` (name, fallback, what it needs, parse), as the verb reads its
// options.
template <class Option>
void ReadGradient(Coloring& coloring, const Option& option) {
  coloring.map =
      option("--map", "normal",
             "normal, rainbow or sixteen colour numbers 0 to 15 joined by commas", ParseMap);
  coloring.density = option("--density", "1", "a number above 0, up to 1000000",
                            [](std::string_view text) -> std::optional<double> {
                              const auto value = ParseInRange(text, 0.0, 1e6);
                              if (value && *value > 0) return value;
                              return std::nullopt;
                            });
  coloring.offset = option("--offset", "0", "a number from -1e15 to 1e15",
                           [](std::string_view text) { return ParseInRange(text, -1e15, 1e15); });
}

// --shade: de, slope or none; --light DEGREES[,STRENGTH]: where the light of
// the slope shade comes from, counterclockwise from the right, and how much
// of a colour it governs, as a slope shade. What each needs, for the usage
// errors.
std::optional<ShadeKind> ParseShadeKind(std::string_view text);
std::optional<Shade> ParseLight(std::string_view text);
inline constexpr const char* kShadeNeeds = "de, slope or none";
inline constexpr const char* kLightNeeds =
    "DEGREES[,STRENGTH], DEGREES from -360 to 360 and STRENGTH from 0 to 1";

// The value of option `name` by `parse`: as given, else as the PNG the
// region came from holds it, else from `fallback`. A value given that
// `parse` refuses is a usage error saying what the option `needs`; one the
// PNG holds is a file error naming the PNG and the chunk.
template <class Parse>
auto RegionOption(const VerbArguments& args, const VerbSyntax& syntax, const RenderRegion& region,
                  const std::string& name, std::string_view fallback, std::string_view needs,
                  Parse parse) {
  const auto held = region.defaults.find(name);
  if (args.Value(name) || held == region.defaults.end()) {
    return ParsedOption(args, syntax, name, fallback, needs, parse);
  }
  const auto value = parse(held->second.value);
  if (!value) {
    FatalFileError("read", region.image,
                   "its " + held->second.chunk + " '" + Printable(held->second.value) +
                       "' is not " + std::string(needs));
  }
  return *value;
}

// --palette: a built-in palette by name, else a palette file (a file error
// when it cannot be read, a usage error naming its line and the reason when
// it is malformed), else the palette the PNG the region came from holds;
// empty when there is none.
std::optional<Palette> PaletteOption(const VerbArguments& args, const VerbSyntax& syntax,
                                     const RenderRegion& region);
// --palette help: the built-in palettes listed (VerbHelp), before anything
// else of the command line is asked for.
void AnswerPaletteHelp(const VerbArguments& args);

// A whole number from kMinIterations to kMaxIterations.
std::optional<uint32_t> ParseIterations(std::string_view text);

// --iterations: a limit, or the most that one chosen from the view may be.
struct IterationsOption {
  uint32_t value = 0;
  bool automatic = false;
};
// N, auto (at most kAutomaticMost) or auto:MAX.
std::optional<IterationsOption> ParseIterationsOption(std::string_view text);

// The reference orbit saved in a host file for the view, read in pieces, or
// a fatal file error.
deep::DeepPicture LoadedReference(const std::string& name, const deep::DeepView& view);

// A double as its shortest text that reads back the same ("%.17g").
std::string RealText(double x);

// Whether render, told nothing, counts a picture with the program's own loop
// (the pc arithmetic): 255 iterations, no smooth colours, and every column
// and row of the plane a different double from the next.
bool PcArithmeticApplies(const std::array<double, 3>& values, PictureSize size, uint32_t iterations,
                         bool smooth);

// What an exact picture was made with, for its tEXt chunks.
struct ExactFacts {
  mpfr_prec_t bits = 0;
  deep::DeltaKind kind = deep::DeltaKind::Double;
  deep::Verification verification;
  std::optional<deep::KeptReference> reference;  // where it is an earlier view's
};
ExactFacts FactsOf(const deep::CheckedPicture& checked);

// The tEXt chunks of a picture of the region: those of every picture, the
// region with every digit where a parameter file would lose some, the
// iterations, the smooth colours' density, offset, palette and shade, and for the exact
// arithmetic how it was made and checked.
std::vector<PngText> RenderTexts(const RenderRegion& region, uint32_t iterations,
                                 const Coloring& coloring, const std::optional<ExactFacts>& exact);

// The continuous counts of pairs of neighbouring pixels (side by side)
// spread evenly over the picture, those whose orbits both escaped: about a
// pair in 64 pixels, 64 to 4096 pairs. What ChosenDensity takes. Gives up
// (Stopped) once `stop` is set.
std::vector<std::pair<double, double>> NeighbourCounts(const deep::DeepPicture& picture,
                                                       int threads,
                                                       const deep::StopFlag* stop = nullptr);
// The same of a picture of `width` x `height` whose pixel (i, j) `count`
// gives, its neighbours `gap` pixels apart.
std::vector<std::pair<double, double>> NeighbourCounts(
    int width, int height, uint32_t iterations, int gap, int threads,
    const std::function<deep::PixelCount(int, int)>& count);

// Counts rows [rows.first, rows.end) of a picture of `size` and hands each
// to `row` in order: through `checked` where the exact arithmetic makes the
// picture, else with the program's own loop over the region's doubles.
// Gives up (Stopped) once `stop` is set.
void CountPictureRows(const std::array<double, 3>& values, PictureSize size, RowRange rows,
                      int threads, const deep::CheckedPicture* checked,
                      const std::function<void(std::span<const deep::PixelCount>)>& row,
                      const std::function<void(long long)>& progress,
                      const deep::StopFlag* stop = nullptr);

// The same rows of the exact arithmetic's picture with each pixel's distance
// estimate and direction.
void CountShapedPictureRows(RowRange rows, int threads, const deep::CheckedPicture& checked,
                            const std::function<void(std::span<const deep::ShapedCount>)>& row,
                            const std::function<void(long long)>& progress);

// The pixels of a PNG row from counts: PC colours, or with smooth colours
// three bytes each, or with `depth16` three 16-bit numbers. Counts of the pc
// arithmetic (2 to 255) take the lookup as Display does.
class RowColors {
 public:
  RowColors(const Coloring& coloring, uint32_t iterations, bool pc, bool depth16 = false);
  PngPixels Pixels() const {
    if (!smooth_) return PngPixels::PcColors;
    return depth16_ ? PngPixels::Rgb16 : PngPixels::Rgb;
  }
  void Color(std::span<const deep::PixelCount> counts, std::vector<uint8_t>& line) const;
  // The same, smooth colours lit by the coloring's shade.
  void Color(std::span<const deep::ShapedCount> counts, std::vector<uint8_t>& line) const;

 private:
  template <class Pixel>
  void ColorPixels(std::span<const Pixel> counts, std::vector<uint8_t>& line) const;

  IterationColors colors_;
  CountColors lookup_;
  bool smooth_;
  bool pc_;
  bool depth16_;
};

}  // namespace cardioid
