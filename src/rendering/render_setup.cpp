/*
 * Settles what a picture is made from, then counts and colours its rows and describes it for its
 * PNG. RegionOfArguments chooses between a typed region, a PNG and a work file, and the three meet
 * in RegionOfText, which keeps the region both as exact text and as doubles. RenderTexts writes
 * text chunks that RegionOfImage reads back as option defaults, so the two must agree on keywords
 * and spelling. CountPictureRows and CountShapedPictureRows hand out rows of counts, which
 * RowColors turns into pixel bytes. Bad arguments become usage errors, bad files go to
 * FatalFileError.
 */
#include "rendering/render_setup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "deep/iteration_choice.h"
#include "deep/workers.h"
#include "image/png_metadata.h"
#include "image/png_reader.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "rendering/band_render.h"
#include "state/file_size.h"
#include "state/parameter_file.h"

namespace cardioid {

// Only `text` is lowered, so `end` must be given in lower case: "A.PNG" ends with ".png", but
// nothing ends with ".PNG".
bool EndsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) {
      return false;
    }
  }
  return true;
}

// Reads the text twice, once as exact numbers and once as doubles, and both must succeed. Each
// reason starts with "the region", because callers cut the first four characters to say "its
// region" instead; a new message has to start the same way.
std::pair<std::optional<RenderRegion>, std::string> RegionOfText(const std::string& text) {
  constexpr std::size_t kShown = 80;
  const std::string shown = Printable(text.size() > kShown ? text.substr(0, kShown) + "..." : text);
  RenderRegion region;
  try {
    region.exact = deep::ParseExactRegion(text);
  } catch (const deep::InputError& error) {
    return {std::nullopt, "the region '" + shown + "' " + error.what()};
  }
  const auto values = ParseRegion(text);
  if (!values) return {std::nullopt, "the region '" + shown + "' is not three numbers"};
  region.values = *values;
  return {region, ""};
}

namespace {

// A period of 0 stands for none and is not written: "544 bits" or "544 bits, period 12".
// ReferenceOfImage compares a stored text with this one, so a change of form here makes it refuse
// the pictures already written.
std::string ReferenceOrbitText(const deep::KeptReference& reference) {
  const std::string bits = std::to_string(reference.bits) + " bits";
  return reference.period == 0 ? bits : bits + ", period " + std::to_string(reference.period);
}

// The reference of a PNG's two chunks, where it has them: its point split at
// the comma, its precision and period read back from ReferenceOrbitText
// exactly; whether the point is one a picture records is the engine's to
// say. A file error where only one is there or either is malformed.
std::optional<deep::KeptReference> ReferenceOfImage(const PngReader& png,
                                                    const std::string& image) {
  const std::optional<std::string> point = png.Text(kReferenceKeyword);
  const std::optional<std::string> orbit = png.Text(kReferenceOrbitKeyword);
  if (!point && !orbit) return std::nullopt;
  // Tells a malformed chunk from an absent one by whether `text` is set. The code after each call
  // relies on FatalFileError not returning: it goes on to read `point` and `orbit` without another
  // test.
  const auto refused = [&image](const char* keyword, const std::optional<std::string>& text,
                                const char* form) {
    FatalFileError(
        "read", image,
        text ? std::string("its ") + keyword + " '" + Printable(*text) + "' is not " + form
             : std::string("it holds no ") + keyword);
  };
  // An absent point takes the same path as one without a comma. A second comma is refused too,
  // since it would end up inside the second coordinate.
  const std::size_t comma = point ? point->find(',') : std::string::npos;
  if (comma == std::string::npos || point->find(',', comma + 1) != std::string::npos) {
    refused(kReferenceKeyword, point, "CX,CY");
  }
  deep::KeptReference reference{point->substr(0, comma), point->substr(comma + 1)};
  // "BITS bits[, period P]": numbers read whole, the text then the one
  // ReferenceOrbitText gives, so that no other spelling passes.
  bool read = false;
  if (orbit) {
    const char* end = orbit->data() + orbit->size();
    // from_chars skips no blanks and stops at the first character that is not part of the number,
    // so `rest` must be exactly one of the two endings.
    const auto [after_bits, bits_error] = std::from_chars(orbit->data(), end, reference.bits);
    const std::string_view rest(after_bits, end - after_bits);
    constexpr std::string_view kPeriod = " bits, period ";
    if (bits_error == std::errc{} && rest.starts_with(kPeriod)) {
      const auto [after_period, period_error] =
          std::from_chars(after_bits + kPeriod.size(), end, reference.period);
      read = period_error == std::errc{} && after_period == end;
    } else {
      read = bits_error == std::errc{} && rest == " bits";
    }
  }
  // `read` is tested first, as it is false when there is no orbit text to compare with. The
  // comparison catches what the numbers alone let through: "0544 bits" and "544 bits, period 0"
  // both come back as "544 bits".
  if (!read || reference.bits <= 0 || ReferenceOrbitText(reference) != *orbit) {
    refused(kReferenceOrbitKeyword, orbit, "BITS bits or BITS bits, period P");
  }
  return reference;
}

}  // namespace

RenderRegion RegionOfImage(const std::string& image) {
  const PngReader png(image, PngReader::Reading::Chunks);
  const std::optional<std::string> text = png.Text(kRegionKeyword);
  if (!text) FatalFileError("read", image, std::string("it holds no ") + kRegionKeyword);
  auto [read, why] = RegionOfText(*text);
  // Drops "the " from the reason, so that it reads "its region '...'".
  if (!read) FatalFileError("read", image, "its " + why.substr(4));
  RenderRegion region = *read;
  // Kept so that a later complaint about a default, as in PaletteOption, can name the file it came
  // from.
  region.image = image;
  region.reference = ReferenceOfImage(png, image);
  // Pairs each chunk with the option it stands in for. The value is stored unparsed under the
  // option's name, along with the keyword, so that an error can say which chunk held it.
  const std::map<std::string, std::string> options = {
      {"Cardioid-Method", "--method"},      {"Cardioid-Map", "--map"},
      {kIterationsKeyword, "--iterations"}, {kDensityKeyword, "--density"},
      {kOffsetKeyword, "--offset"},         {kArithmeticKeyword, "--arithmetic"},
      {kPaletteKeyword, "--palette"},       {kDepthKeyword, "--depth"},
      {kSamplesKeyword, "--samples"},       {kShadeKeyword, "--shade"},
      {kLightKeyword, "--light"},
  };
  for (const auto& [keyword, option] : options) {
    const std::optional<std::string> value = png.Text(keyword);
    if (!value) continue;
    // "exact, 544-bit reference, double deltas" asks for the exact arithmetic.
    region.defaults[option] = {
        option == "--arithmetic" ? value->substr(0, value->find(',')) : *value, keyword};
  }
  if (png.Width() > 0 && png.Height() > 0) {
    int height = png.Height();
    // A strip is made again as it was: its rows of a picture of the whole's
    // size.
    if (const std::optional<std::string> rows_text = png.Text(kRowsKeyword)) {
      const std::optional<std::pair<RowRange, int>> rows = ParseRowsText(*rows_text);
      if (!rows) {
        FatalFileError(
            "read", image,
            std::string("its ") + kRowsKeyword + " '" + Printable(*rows_text) + "' is not A:B/H");
      }
      // A strip 640 wide marked "20:40/480" gives --rows 20:40 and --size 640x480; the height in
      // its header is only that of the strip.
      height = rows->second;
      region.defaults["--rows"] = {
          std::to_string(rows->first.first) + ":" + std::to_string(rows->first.end), kRowsKeyword};
    }
    region.defaults["--size"] = {std::to_string(png.Width()) + "x" + std::to_string(height),
                                 "IHDR size"};
  }
  return region;
}

RenderRegion RegionOfWorkFile(const std::string& name) {
  const std::array<double, 3> values = ReadParameterFile(name + ".par");
  // The three doubles are written out and read again as text, so that a work file gets its exact
  // region in the same way as a typed one.
  auto [region, why] = RegionOfText(RegionText(values));
  if (!region) FatalFileError("read", name + ".par", "its " + why.substr(4));
  return *region;
}

RenderRegion RegionOfSource(const std::string& from) {
  if (EndsWith(from, ".png")) return RegionOfImage(from);
  // A name with an extension may still be a work file: "view.1" is accepted when "view.1.par"
  // exists. Otherwise the message explains what --from takes, rather than reporting a missing .par
  // file that nobody named.
  if (!Extension(from).empty() && !FileExists(from + ".par")) {
    FatalFileError("read", from,
                   "--from reads a PNG that render wrote (IMAGE.png) or a work file NAME "
                   "(NAME.par)");
  }
  return RegionOfWorkFile(from);
}

RenderRegion RegionOfArguments(const VerbArguments& args, const VerbSyntax& syntax,
                               std::optional<std::string_view> fallback) {
  const std::optional<std::string> from = args.Value("--from");
  if (from && !args.operands.empty()) {
    throw UsageError(syntax, "a region and --from cannot both be given");
  }
  if (from) {
    if (from->empty()) throw UsageError(syntax, "--from needs a work file name");
    return RegionOfSource(*from);
  }
  // Past this test either an operand or the fallback exists, which is what lets the fallback be
  // dereferenced below.
  if (args.operands.empty() && !fallback) {
    throw UsageError(syntax, "a region or --from NAME is needed");
  }
  if (args.operands.size() > 1) {
    throw UsageError(syntax, "one region is needed, not " + std::to_string(args.operands.size()) +
                                 ": " + kRegionForm);
  }
  auto [region, why] =
      RegionOfText(args.operands.empty() ? std::string(*fallback) : args.operands.front());
  if (!region) throw UsageError(syntax, why);
  return *region;
}

namespace {

// "line N: " where a palette's reason belongs to a line.
std::string PaletteWhy(const PaletteRead& read) {
  return (read.line > 0 ? "line " + std::to_string(read.line) + ": " : "") + read.reason;
}

// The bytes of a palette file, one more than a palette may hold at most, so
// that a longer file is refused without reading it all.
std::string PaletteFileText(const std::string& name) {
  InputFile file(name);
  std::string text;
  while (text.size() <= kMaxPaletteBytes && !file.AtEnd()) {
    text.push_back(static_cast<char>(file.Next()));
  }
  return text;
}

}  // namespace

void AnswerPaletteHelp(const VerbArguments& args) {
  // PaletteOption has no case for "help" and would look for a palette or file of that name, so
  // this has to be called before it.
  if (args.Value("--palette") == "help") throw VerbHelp{kBuiltInPalettes};
}

// The command line goes before the palette held by the image, and a built-in name before a file of
// the same name. With neither source the result is empty. A palette that cannot be read is a usage
// error when it was typed, but a file error naming the image and chunk when it came from a PNG.
std::optional<Palette> PaletteOption(const VerbArguments& args, const VerbSyntax& syntax,
                                     const RenderRegion& region) {
  if (const std::optional<std::string> given = args.Value("--palette")) {
    if (given->empty()) throw UsageError(syntax, "--palette needs a palette's name or a file");
    if (std::optional<Palette> built_in = BuiltInPalette(*given)) return built_in;
    const PaletteRead read = ParsePalette(PaletteFileText(*given));
    if (!read.palette) {
      throw UsageError(syntax, "--palette '" + Printable(*given) + "': " + PaletteWhy(read));
    }
    return read.palette;
  }
  const auto held = region.defaults.find("--palette");
  if (held == region.defaults.end()) return std::nullopt;
  const PaletteRead read = ParsePalette(held->second.value);
  if (!read.palette) {
    FatalFileError("read", region.image, "its " + held->second.chunk + " " + PaletteWhy(read));
  }
  return read.palette;
}

std::optional<ShadeKind> ParseShadeKind(std::string_view text) {
  if (text == "de") return ShadeKind::Distance;
  if (text == "slope") return ShadeKind::Slope;
  if (text == "none") return ShadeKind::None;
  return std::nullopt;
}

std::optional<Shade> ParseLight(std::string_view text) {
  const std::size_t comma = text.find(',');
  // Without a comma substr takes the whole text, so "135" sets the azimuth alone and leaves the
  // strength at Shade's default; "135,0.5" sets both.
  const std::optional<double> azimuth = ParseInRange(text.substr(0, comma), -360.0, 360.0);
  if (!azimuth) return std::nullopt;
  Shade shade{ShadeKind::Slope, *azimuth};
  if (comma == std::string_view::npos) return shade;
  const std::optional<double> strength = ParseInRange(text.substr(comma + 1), 0.0, 1.0);
  if (!strength) return std::nullopt;
  shade.strength = *strength;
  return shade;
}

std::optional<uint32_t> ParseIterations(std::string_view text) {
  return ParseInRange(text, deep::kMinIterations, deep::kMaxIterations);
}

// "5000" is a fixed limit, "auto:5000" an automatic one with 5000 as its value, and plain "auto"
// uses kAutomaticMost. The prefix is cut off before parsing, so both spellings obey the same
// range.
std::optional<IterationsOption> ParseIterationsOption(std::string_view text) {
  if (text == "auto") return IterationsOption{deep::kAutomaticMost, true};
  const bool automatic = text.starts_with("auto:");
  if (const auto value = ParseIterations(automatic ? text.substr(5) : text)) {
    return IterationsOption{*value, automatic};
  }
  return std::nullopt;
}

std::string RealText(double x) {
  char text[32];
  // Seventeen significant digits bring a finite double back unchanged when read again. The longest
  // such text, with sign, point and a three-digit exponent, has 24 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// Says whether plain doubles can draw the picture: the limit must be 255, the colours not smooth,
// and neighbouring columns and rows must have different coordinates. Near -0.75 doubles lie about
// 1.1e-16 apart, so with a step of 1e-17 adjacent columns would fall on the same number and
// repeat.
bool PcArithmeticApplies(const std::array<double, 3>& values, PictureSize size, uint32_t iterations,
                         bool smooth) {
  if (iterations != 255 || smooth) return false;
  const RenderPlane plane = PlaneOf(values, size.width, size.height);
  for (int i = 0; i + 1 < size.width; ++i) {
    // Written as a negated "less than" so that a NaN also answers false.
    if (!(plane.left + i * plane.step < plane.left + (i + 1) * plane.step)) return false;
  }
  for (int j = 0; j + 1 < size.height; ++j) {
    if (!(plane.top - (j + 1) * plane.step < plane.top - j * plane.step)) return false;
  }
  return true;
}

std::vector<PngText> RenderTexts(const RenderRegion& region, uint32_t iterations,
                                 const Coloring& coloring, const std::optional<ExactFacts>& exact) {
  std::vector<PngText> texts = PictureTexts(coloring, region.values);
  const std::string given = region.exact.Text();
  for (PngText& text : texts) {
    // The region chunk starts from the rounded doubles. Where FitsParameterFile finds that they do
    // not stand for the given text, the text itself is stored, or the digits of a deep region
    // would be lost.
    if (text.keyword == kRegionKeyword && !FitsParameterFile(given, region.values)) {
      text.text = given;
    }
  }
  if (iterations != 255) texts.push_back({kIterationsKeyword, std::to_string(iterations)});
  // These settings matter only to smooth colours, so other pictures carry no such chunks. The
  // light is written for slope shading alone, as no other kind gets its text.
  if (coloring.smooth) {
    texts.push_back({kDensityKeyword, RealText(coloring.density)});
    texts.push_back({kOffsetKeyword, RealText(coloring.offset)});
    if (!coloring.palette.Empty()) {
      texts.push_back({kPaletteKeyword, PaletteText(coloring.palette)});
    }
    if (coloring.shade.kind != ShadeKind::None) {
      texts.push_back({kShadeKeyword, ShadeName(coloring.shade.kind)});
    }
    if (coloring.shade.kind == ShadeKind::Slope) {
      texts.push_back({kLightKeyword, LightText(coloring.shade)});
    }
  }
  if (exact) {
    // The word before the first comma must remain a value that --arithmetic takes, since
    // RegionOfImage keeps just that part.
    texts.push_back({kArithmeticKeyword, "exact, " + std::to_string(exact->bits) +
                                             "-bit reference, " + deep::KindName(exact->kind) +
                                             " deltas"});
    texts.push_back({kVerifiedKeyword, exact->verification.Text()});
    // The two chunks are written together or not at all; ReferenceOfImage refuses a picture that
    // has only one of them.
    if (exact->reference) {
      texts.push_back({kReferenceKeyword, exact->reference->cx + ',' + exact->reference->cy});
      texts.push_back({kReferenceOrbitKeyword, ReferenceOrbitText(*exact->reference)});
    }
  }
  return texts;
}

ExactFacts FactsOf(const deep::CheckedPicture& checked) {
  return {checked.picture.Bits(), checked.picture.Kind(), checked.verification,
          checked.picture.Kept()};
}

std::vector<std::pair<double, double>> NeighbourCounts(const deep::DeepPicture& picture,
                                                       int threads, const deep::StopFlag* stop) {
  const deep::DeepView& view = picture.View();
  // Neighbours here are one column apart. The lambda is run by the worker threads and holds
  // `picture` by reference, which must therefore outlive the call.
  return NeighbourCounts(view.width, view.height, view.iterations, 1, threads,
                         [&picture, stop](int i, int j) { return picture.Count(i, j, stop); });
}

// Samples pairs of pixels `gap` columns apart on an even grid and returns their smooth counts,
// leaving out pairs where either count reaches the limit. The result may be empty, for a picture
// no wider than the gap or when no pair qualifies.
std::vector<std::pair<double, double>> NeighbourCounts(
    int width, int height, uint32_t iterations, int gap, int threads,
    const std::function<deep::PixelCount(int, int)>& count) {
  if (width <= gap) return {};
  const int span = width - gap;  // the columns a pair can start at
  const long pixels = static_cast<long>(width) * height;
  // One pixel in 64, but from 64 to 4096 samples and no more than half the pixels. A 640x480
  // picture has 307200, so 4800 is cut to 4096; a 10x10 one gets 50.
  const long wanted = std::min(std::clamp(pixels / 64, 64L, 4096L), pixels / 2);
  // The share of samples along one side, so that the grid keeps the picture's proportions: for
  // 640x480 and a gap of 1 it is about 0.115, giving 74 columns and 55 rows.
  const double side = std::sqrt(static_cast<double>(wanted) / static_cast<double>(pixels));
  const int columns = std::clamp(static_cast<int>(std::lround(span * side)), 1, span);
  const int rows = std::clamp(static_cast<int>(std::lround(height * side)), 1, height);
  std::vector<std::optional<std::pair<double, double>>> found(static_cast<std::size_t>(columns) *
                                                              rows);
  deep::RunTasks(
      static_cast<int>(found.size()), threads,
      [&](int k) {
        // Takes the middle of grid cell k. With 74 columns over a span of 639 the first is 4 and
        // the last 634; i stays below the span, so i + gap is still inside the picture. The 2LL
        // keeps the products in 64 bits.
        const int i = static_cast<int>((2LL * (k % columns) + 1) * span / (2 * columns));
        const int j = static_cast<int>((2LL * (k / columns) + 1) * height / (2 * rows));
        const deep::PixelCount a = count(i, j);
        const deep::PixelCount b = count(i + gap, j);
        if (a.count < iterations && b.count < iterations) {
          // Each task writes only its own slot, so no lock is needed and the order of the pairs
          // does not depend on which thread finishes first.
          found[k] = std::pair{a.Smooth(), b.Smooth()};
        }
      },
      [](int) {});
  std::vector<std::pair<double, double>> pairs;
  for (const auto& pair : found) {
    if (pair) pairs.push_back(*pair);
  }
  return pairs;
}

void CountPictureRows(const std::array<double, 3>& values, PictureSize size, RowRange rows,
                      int threads, const deep::CheckedPicture* checked,
                      const std::function<void(std::span<const deep::PixelCount>)>& row,
                      const std::function<void(long long)>& progress, const deep::StopFlag* stop) {
  // With a checked picture the deep engine counts the rows and `values` is not used; without one
  // the doubles are counted by RenderCounts. `row` receives the same type either way.
  if (checked != nullptr) {
    return deep::CountRows(checked->picture, rows.first, rows.end, threads, row, progress, stop);
  }
  // One buffer is refilled for each row, so the span passed to `row` must be used or copied before
  // the callback returns.
  std::vector<deep::PixelCount> counted(size.width);
  RenderCounts(
      PlaneOf(values, size.width, size.height), size.width, rows, threads,
      [&](std::span<const uint8_t> counts) {
        deep::CheckStop(stop);
        // The byte counts carry no more than whole iterations, so the second member is 0. This
        // path therefore suits pictures that PcArithmeticApplies accepts, which are never smooth.
        for (std::size_t i = 0; i < counts.size(); ++i) counted[i] = {counts[i], 0};
        row(counted);
      },
      progress);
}

RowColors::RowColors(const Coloring& coloring, uint32_t iterations, bool pc, bool depth16)
    : colors_(coloring, iterations),
      lookup_(coloring),
      smooth_(coloring.smooth),
      pc_(pc),
      depth16_(depth16) {}

void CountShapedPictureRows(RowRange rows, int threads, const deep::CheckedPicture& checked,
                            const std::function<void(std::span<const deep::ShapedCount>)>& row,
                            const std::function<void(long long)>& progress) {
  deep::CountShapedRows(checked.picture, rows.first, rows.end, threads, row, progress);
}

// Smooth colours of counts alone, or lit by their distances and directions.
template <class Pixel>
void RowColors::ColorPixels(std::span<const Pixel> counts, std::vector<uint8_t>& line) const {
  const auto smooth = [this](const Pixel& p) {
    // The choice is made at compile time, so a plain PixelCount needs no distance or direction for
    // this to build.
    if constexpr (std::is_same_v<Pixel, deep::ShapedCount>) {
      return colors_.Smooth(p.count, p.Smooth(), p.distance, p.direction);
    } else {
      return colors_.Smooth(p.count, p.Smooth());
    }
  };
  const auto smooth16 = [this](const Pixel& p) {
    if constexpr (std::is_same_v<Pixel, deep::ShapedCount>) {
      return colors_.Smooth16(p.count, p.Smooth(), p.distance, p.direction);
    } else {
      return colors_.Smooth16(p.count, p.Smooth());
    }
  };
  line.clear();
  for (const Pixel& p : counts) {
    if (pc_) {
      line.push_back(lookup_[static_cast<int>(p.count)]);
    } else if (!smooth_) {
      line.push_back(colors_(p.count));
    } else if (depth16_) {
      const Rgb16 rgb = smooth16(p);
      for (const uint16_t part : {rgb.r, rgb.g, rgb.b}) {
        // PNG stores 16-bit samples with the high byte first: 0x1234 becomes 0x12, 0x34.
        line.insert(line.end(), {static_cast<uint8_t>(part >> 8), static_cast<uint8_t>(part)});
      }
    } else {
      const Rgb rgb = smooth(p);
      line.insert(line.end(), {rgb.r, rgb.g, rgb.b});
    }
  }
}

void RowColors::Color(std::span<const deep::PixelCount> counts, std::vector<uint8_t>& line) const {
  ColorPixels(counts, line);
}

void RowColors::Color(std::span<const deep::ShapedCount> counts, std::vector<uint8_t>& line) const {
  ColorPixels(counts, line);
}

// The reference orbit saved in a host file for the view, read in pieces, or
// a fatal file error.
deep::DeepPicture LoadedReference(const std::string& name, const deep::DeepView& view) {
  InputFile file(name);
  // The reader gets the file's size up front and fills whatever span it is asked for. It refers to
  // `file`, which lives until Load has returned.
  const deep::OrbitReader reader{file.Size(), [&file](std::span<uint8_t> out) {
                                   for (uint8_t& byte : out) {
                                     // Thrown through Load to the handler below, so a file cut
                                     // short is reported by name like other bad content.
                                     if (file.AtEnd()) throw deep::InputError("it ends too soon");
                                     byte = file.Next();
                                   }
                                 }};
  try {
    return deep::DeepPicture::Load(view, deep::Tries(view), reader);
  } catch (const deep::InputError& error) {
    FatalFileError("read", name, error.what());
  }
}

}  // namespace cardioid
