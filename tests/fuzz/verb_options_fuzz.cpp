// The verbs' command line on any arguments (the bytes apart at NUL): they
// parse into operands, options and flags that, written out again with each
// value after '=' or as the next argument, parse the same, or are refused with status 2 in a
// printable line and the usage. Every argument also goes through every value parser, whose results
// stay in their ranges and read back the same from their plain forms.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "rendering/command_line.h"
#include "state/number_text.h"

namespace {

using namespace cardioid;

// The options of export, render and import together.
const VerbSyntax kSyntax{
    "usage: cardioid fuzz",
    {"--from", "--size", "--adapter", "--method", "--map", "--threads", "--rows", "-o"},
    {"--quiet"}};

// A refusal: status 2, one printable line, then the usage.
void CheckRefusal(const ProgramExit& exit) {
  FUZZ_CHECK(exit.status == 2);
  const std::string_view message = exit.message;
  FUZZ_CHECK(message.starts_with("cardioid: "));
  const std::size_t end = message.find('\n');
  FUZZ_CHECK(end != message.npos && message.substr(end + 1) == kSyntax.usage);
  FUZZ_CHECK(Printable(message.substr(0, end)) == message.substr(0, end));
}

// The arguments written out again: each operand, each option with its value
// after '=' where its name allows (as given, or as the next argument), then
// each flag.
std::vector<std::string> WrittenOut(const VerbArguments& parsed, bool equals) {
  std::vector<std::string> args = parsed.operands;
  for (const auto& [name, value] : parsed.values) {
    if (equals && name.starts_with("--")) {
      args.push_back(name + "=" + value);
    } else {
      args.insert(args.end(), {name, value});
    }
  }
  args.insert(args.end(), parsed.flags.begin(), parsed.flags.end());
  return args;
}

void CheckParsed(std::span<const std::string> args, const VerbArguments& parsed) {
  for (const std::string& operand : parsed.operands) FUZZ_CHECK(!IsOption(operand));
  for (const auto& [name, value] : parsed.values) FUZZ_CHECK(kSyntax.valued.contains(name));
  for (const std::string& flag : parsed.flags) FUZZ_CHECK(kSyntax.flags.contains(flag));
  FUZZ_CHECK(parsed.operands.size() + parsed.values.size() + parsed.flags.size() <= args.size());

  // An option's value is its value in either form, even "--help".
  for (const bool equals : {true, false}) {
    const VerbArguments reparsed = ParseVerbArguments(WrittenOut(parsed, equals), kSyntax);
    FUZZ_CHECK(reparsed.operands == parsed.operands && reparsed.values == parsed.values &&
               reparsed.flags == parsed.flags);
  }
}

void CheckSize(std::string_view text) {
  if (const auto poster = ParsePosterSize(text)) {
    FUZZ_CHECK(poster->width >= 1 && poster->width <= kMaxPosterSide);
    FUZZ_CHECK(poster->height >= 1 && poster->height <= kMaxPosterSide);
  }
  const auto size = ParseSize(text);
  if (!size) return;
  FUZZ_CHECK(size->width >= 1 && size->width <= kMaxSide);
  FUZZ_CHECK(size->height >= 1 && size->height <= kMaxSide);
  const auto again = ParseSize(std::to_string(size->width) + "x" + std::to_string(size->height));
  FUZZ_CHECK(again && again->width == size->width && again->height == size->height);
  FUZZ_CHECK(ParsePosterSize(text));
}

void CheckRows(std::string_view text, int height) {
  const auto rows = ParseRows(text, height);
  if (!rows) return;
  FUZZ_CHECK(rows->first >= 0 && rows->first < rows->end && rows->end <= height);
}

void CheckMap(std::string_view text) {
  const auto map = ParseMap(text);
  if (!map) return;
  std::string plain;
  for (const int16_t color : *map) {
    FUZZ_CHECK(color >= 0 && color <= 15);
    if (!plain.empty()) plain += ',';
    plain += std::to_string(color);
  }
  FUZZ_CHECK(ParseMap(plain) == map);
}

// A region reads back from its numbers' text forms, to within their 16
// digits, joined by commas or as the lines of a parameter file.
void CheckRegion(std::string_view text) {
  const auto region = ParseRegion(text);
  if (!region) return;
  std::string commas;
  std::string lines;
  for (const double value : *region) {
    FUZZ_CHECK(std::isfinite(value));
    if (!commas.empty()) commas += ',';
    commas += NumberText(value);
    lines += NumberText(value) + "\r\n";
  }
  for (const std::string& form : {commas, lines}) {
    const auto again = ParseRegion(form);
    FUZZ_CHECK(again);
    for (std::size_t i = 0; i < region->size(); ++i) {
      const double value = (*region)[i];
      FUZZ_CHECK(std::fabs((*again)[i] - value) <= 6.2e-16 * std::fabs(value) + DBL_TRUE_MIN);
    }
  }
}

void CheckValue(std::string_view text, int height) {
  CheckSize(text);
  CheckRows(text, height);
  CheckMap(text);
  CheckRegion(text);
  if (const auto threads = ParseThreads(text)) FUZZ_CHECK(*threads >= 1 && *threads <= 9999);
  FUZZ_CHECK(ParseMethod(text).has_value() == (text == "cutoff" || text == "modular"));
  FUZZ_CHECK(ParseAdapter(text).has_value() == (text == "le" || text == "ega" || text == "cga"));
}

// The options' values as the verbs take them, with their defaults.
void CheckOptions(const VerbArguments& parsed) {
  try {
    const PictureSize size = ParseSizeOption(parsed, kSyntax, "640x480");
    ParseColoring(parsed, kSyntax);
    const RowRange rows =
        ParsedOption(parsed, kSyntax, "--rows", "0:" + std::to_string(size.height), "rows",
                     [&size](std::string_view text) { return ParseRows(text, size.height); });
    FUZZ_CHECK(rows.end <= size.height);
    FUZZ_CHECK(!OutputName(parsed, kSyntax, "out.png").empty());
  } catch (const ProgramExit& exit) {
    CheckRefusal(exit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t pos = 0; pos <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\0', pos), bytes.size());
    args.emplace_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  VerbArguments parsed;
  try {
    parsed = ParseVerbArguments(args, kSyntax);
  } catch (const ProgramExit& exit) {
    CheckRefusal(exit);
    return 0;
  } catch (const VerbHelp& help) {
    // --help or -h asks for the usage, whatever else is given.
    FUZZ_CHECK(std::find(args.begin(), args.end(), "--help") != args.end() ||
               std::find(args.begin(), args.end(), "-h") != args.end());
    FUZZ_CHECK(std::string(help.usage) == kSyntax.usage);
    return 0;
  }
  CheckParsed(args, parsed);
  CheckOptions(parsed);
  const auto picture = ParseSize(parsed.Value("--size").value_or(""));
  for (const std::string& arg : args) CheckValue(arg, picture ? picture->height : kMaxSide);
  return 0;
}
